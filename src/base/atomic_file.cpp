#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

namespace kelvane {

namespace {

// Symbolic links are followed at most this many times, as the system itself does.
constexpr int kMaxLinks = 40;

std::string ErrnoText(int err) {
    return std::strerror(err);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path names with its symbolic links followed (also a link whose file does not
// exist yet: then the file is created where the link points). st receives the file's status
// and exists whether there is one.
bool ResolveTarget(const std::string& path, std::string& target, struct stat& st, bool& exists,
                   std::string& error) {
    target = path;
    for (int links = 0;; ++links) {
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                exists = false;
                return true;
            }
            error = "the file cannot be reached: " + ErrnoText(errno);
            return false;
        }
        if (!S_ISLNK(st.st_mode))
            break;
        if (links == kMaxLinks) {
            error = "the file cannot be reached: " + ErrnoText(ELOOP);
            return false;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<size_t>(n) >= link.size()) {
            error = "the symbolic link cannot be read: " + ErrnoText(n < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        link.resize(static_cast<size_t>(n));
        if (link.empty()) {
            error = "the symbolic link cannot be read: " + ErrnoText(ENOENT);
            return false;
        }
        if (link.front() != '/') {
            const std::string dir = FolderOf(target);
            link = (dir == "/" ? "" : dir) + "/" + link;
        }
        target = std::move(link);
    }
    exists = true;
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "the path names a folder, not a file"
                                    : "the path does not name a regular file";
        return false;
    }
    return true;
}

// Creates ".name.XXXXXX" in dir with the given permission bits.
int CreateTemporary(const std::string& dir, const std::string& name, mode_t mode,
                    std::string& tempPath, int& err) {
    // Keep the temporary name within the file system's name length.
    std::string stem = name;
    const size_t maxStem = NAME_MAX - 8;
    if (stem.size() > maxStem)
        stem.resize(maxStem);
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device rd;
    std::mt19937 gen(rd());
    std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, 'x');
        for (char& c : suffix)
            c = kChars[pick(gen)];
        tempPath = (dir == "/" ? "" : dir) + "/." + stem + "." + suffix;
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) {
            err = errno;
            return -1;
        }
    }
    err = EEXIST;
    return -1;
}

} // namespace

AtomicFile::AtomicFile() = default;

AtomicFile::~AtomicFile() {
    Abandon();
}

bool AtomicFile::Fail(const std::string& what, int err, std::string& error) {
    Abandon();
    error = what + ": " + ErrnoText(err);
    return false;
}

bool AtomicFile::Open(const std::string& path, std::string& error) {
    Abandon();
    if (path.empty()) {
        error = "no file name was given";
        return false;
    }
    struct stat st {};
    bool exists = false;
    if (!ResolveTarget(path, target_, st, exists, error))
        return false;
    const std::string name = NameOf(target_);
    if (name.empty() || name == "." || name == "..") {
        error = "the path names a folder, not a file";
        return false;
    }
    dir_ = FolderOf(target_);

    // A replaced file keeps its permission bits, set before the first byte is written; the
    // umask cannot widen them, so the open already asks for no more than they allow.
    const mode_t mode = exists ? (st.st_mode & 07777) : 0666;
    int err = 0;
    writebackFrom_ = 0;
    fd_ = CreateTemporary(dir_, name, exists ? (mode & 0777) : mode, temp_, err);
    if (fd_ < 0) {
        temp_.clear();
        error = "a temporary file cannot be created in \"" + dir_ + "\": " + ErrnoText(err);
        return false;
    }
    if (exists && ::fchmod(fd_, mode) != 0)
        return Fail("the file's permissions cannot be kept", errno, error);
    return true;
}

bool AtomicFile::Write(std::string_view bytes, std::string& error) {
    if (fd_ < 0) {
        error = "the file cannot be written: " + ErrnoText(EBADF);
        return false;
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail("the file cannot be written", errno, error);
        }
        if (n == 0)
            return Fail("the file cannot be written", EIO, error);
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    StartWriteback();
    return true;
}

// Asks the system to write ranges of the file to the disk, on a thread of its own: the
// request itself does the work of placing the pages on the disk (block allocation, building
// the requests), which would otherwise hold up the writer.
class AtomicFile::Writeback {
  public:
    explicit Writeback(int fd) : fd_(fd), thread_([this] { run(); }) {}
    ~Writeback() {
        {
            std::lock_guard lock(mutex_);
            ending_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    Writeback(const Writeback&) = delete;
    Writeback& operator=(const Writeback&) = delete;

    // The bytes up to end are to go to the disk.
    void Request(off_t end) {
        {
            std::lock_guard lock(mutex_);
            requested_ = end;
        }
        changed_.notify_all();
    }

  private:
    void run() {
        off_t done = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return ending_ || requested_ > done; });
            if (ending_)
                return;
            const off_t end = requested_;
            lock.unlock();
            // Failures (a file system without it) change nothing: Commit flushes everything.
            (void)::sync_file_range(fd_, done, end - done, SYNC_FILE_RANGE_WRITE);
            done = end;
            lock.lock();
        }
    }

    const int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    off_t requested_ = 0;
    bool ending_ = false;
    std::thread thread_; // last: started once the members above exist
};

void AtomicFile::StartWriteback() {
    if (fd_ < 0)
        return;
    // The end of what was written: a writer with a descriptor of its own (dup) shares the
    // offset.
    const off_t end = ::lseek(fd_, 0, SEEK_CUR);
    if (end < 0 || end - writebackFrom_ < kWritebackStep)
        return;
    if (!writeback_)
        writeback_ = std::make_unique<Writeback>(fd_);
    writeback_->Request(end);
    writebackFrom_ = end;
}

bool AtomicFile::Commit(std::string& error) {
    if (fd_ < 0) {
        error = "the file cannot be written: " + ErrnoText(EBADF);
        return false;
    }
    writeback_.reset();
    // A file system without flushing (EINVAL) has nothing more to give.
    if (::fsync(fd_) != 0 && errno != EINVAL)
        return Fail("the file cannot be flushed to the disk", errno, error);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        return Fail("the file cannot be written", errno, error);
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        return Fail("the file cannot be replaced", errno, error);
    temp_.clear();

    // Make the rename itself durable; a failure here no longer endangers either file.
    const int dfd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

void AtomicFile::Abandon() {
    writeback_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
    AtomicFile file;
    return file.Open(path, error) && file.Write(bytes, error) && file.Commit(error);
}

void IgnoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace kelvane
