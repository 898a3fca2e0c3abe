#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace kelvane {

// Every file the program writes (document, script, metafile) goes through this one writer, so
// that a failure never loses the old file:
// - a symbolic link is followed, so that the file it names is replaced and the link stays;
// - a target that exists and is not a regular file (folder, FIFO, device, socket) is refused;
// - the bytes go to a temporary file beside the target, created with the target's final
//   permission bits before the first byte (a new file: 0666 less the umask), so that a
//   private file is never readable by others while it is replaced;
// - only a complete write, flushed to the disk, is renamed over the target.
// A failure (disk full, file-size limit, no room in the folder) removes the temporary file
// and leaves the target exactly as it was.
class AtomicFile {
  public:
    AtomicFile();
    // Removes the temporary file of a write that was not committed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Resolves path and creates the temporary file. On failure returns false with the reason
    // in error (a lowercase clause such as "the path does not name a regular file").
    bool Open(const std::string& path, std::string& error);
    // The temporary file's descriptor (-1 when none is open), for writers that write through
    // it themselves; Commit flushes and closes it.
    int Descriptor() const { return fd_; }
    const std::string& TemporaryPath() const { return temp_; }
    // The file that Commit replaces: path with its symbolic links followed.
    const std::string& TargetPath() const { return target_; }

    // Appends bytes; on failure the reason is in error and the write is abandoned.
    bool Write(std::string_view bytes, std::string& error);
    // Once kWritebackStep bytes or more were added since the last start (by Write or by a
    // writer on the descriptor), has a thread of the file's own start writing them to the
    // disk, so that a large file is mostly on the disk by the time Commit flushes it and the
    // disk works while the rest is produced. Only a hint: whatever it leaves, Commit's flush
    // does.
    void StartWriteback();
    static constexpr long long kWritebackStep = 8ll << 20;
    // Flushes the temporary file to the disk and renames it over the target.
    bool Commit(std::string& error);
    // Removes the temporary file; the target stays as it was.
    void Abandon();

  private:
    bool Fail(const std::string& what, int err, std::string& error);

    class Writeback;

    int fd_ = -1;
    long long writebackFrom_ = 0; // where the next writeback starts
    std::unique_ptr<Writeback> writeback_;
    std::string temp_;
    std::string target_;
    std::string dir_;
};

// The whole of bytes through an AtomicFile.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);

// A write beyond the file-size limit (ulimit -f) sends SIGXFSZ, which ends the process before
// anything can be reported or cleaned up. With the signal ignored the write fails with EFBIG
// instead, and the writer above reports it. The editor and the command-line tool call this
// once at start-up.
void IgnoreFileSizeSignal();

} // namespace kelvane
