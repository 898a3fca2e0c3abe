/*
 * Settles on one folder at the first BenchFolder call and gives later callers the same path,
 * removing the folder at exit only if it was created here.
 */
#include "bench_files.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace kelvane::bench {

namespace {

struct Folder {
    std::string path;
    bool owned = false;

    Folder() {
        if (const char* given = std::getenv("KELVANE_BENCH_DIR"); given && *given) {
            path = given;
            return;
        }
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp overwrites the X's in place, so it needs a writable string, which then holds the
        // path.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelvane-bench-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a folder for the benchmark files");
        path = pattern;
        owned = true;
    }
    ~Folder() {
        if (!owned)
            return;
        // With an error_code, a failed removal is ignored instead of throwing from a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

const std::string& BenchFolder() {
    static Folder folder;
    return folder.path;
}

} // namespace kelvane::bench
