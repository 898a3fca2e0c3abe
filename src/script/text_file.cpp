#include "script/text_file.h"

#include "base/atomic_file.h"

namespace kelvane {

std::string FileWriteError(const std::string& path, const std::string& reason) {
    return "Cannot write the file \"" + path + "\": " + reason + ".";
}

namespace {

// Writes text with each LF as CR LF, converting a piece at a time through one small buffer,
// so that a large script is not held a second time in memory.
bool WriteTextMode(AtomicFile& file, std::string_view lfText, std::string& error) {
    constexpr size_t kPiece = 256 * 1024;
    std::string buf;
    buf.reserve(2 * kPiece);
    while (!lfText.empty()) {
        const std::string_view piece = lfText.substr(0, kPiece);
        lfText.remove_prefix(piece.size());
        buf.clear();
        size_t run = 0;
        for (size_t p = piece.find('\n'); p != std::string_view::npos; p = piece.find('\n', run)) {
            buf.append(piece.data() + run, p - run);
            buf += "\r\n";
            run = p + 1;
        }
        buf.append(piece.data() + run, piece.size() - run);
        if (!file.Write(buf, error))
            return false;
    }
    return true;
}

} // namespace

bool WriteTextFile(const std::string& path, std::string_view lfText, std::string& error) {
    error.clear();
    AtomicFile file;
    std::string reason;
    if (!file.Open(path, reason) || !WriteTextMode(file, lfText, reason) || !file.Commit(reason)) {
        error = FileWriteError(path, reason);
        return false;
    }
    return true;
}

} // namespace kelvane
