#include "script/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kelvane {

std::string FileWriteError(const std::string& path, const std::string& reason) {
    return "Cannot write the file \"" + path + "\": " + reason + ".";
}

namespace {

std::atomic<unsigned> g_tempCounter{0};

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Writes text with each LF as CR LF, converting a piece at a time through one small buffer,
// so that a large script is not held a second time in memory.
bool WriteTextMode(int fd, std::string_view lfText) {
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
        if (!WriteAll(fd, buf))
            return false;
    }
    return true;
}

} // namespace

bool WriteTextFile(const std::string& path, std::string_view lfText, std::string& error) {
    error.clear();
    if (path.empty()) {
        error = FileWriteError(path, "no file name");
        return false;
    }
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        error = FileWriteError(path, std::strerror(EISDIR));
        return false;
    }

    // A fresh name beside the target, so that the rename stays on one file system.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = path + ".tmp" + std::to_string(::getpid()) + "-" +
               std::to_string(g_tempCounter.fetch_add(1));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        error = FileWriteError(path, std::strerror(errno));
        return false;
    }

    int err = 0;
    if (!WriteTextMode(fd, lfText))
        err = errno;
    if (!err && exists)
        ::fchmod(fd, existing.st_mode & 07777);
    if (!err && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && ::rename(temp.c_str(), path.c_str()) != 0)
        err = errno;
    if (err) {
        ::unlink(temp.c_str());
        error = FileWriteError(path, std::strerror(err));
        return false;
    }
    return true;
}

} // namespace kelvane
