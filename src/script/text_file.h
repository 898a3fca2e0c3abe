#pragma once
#include <string>
#include <string_view>

#include "base/atomic_file.h"

namespace kelvane {

// Writes text with LF line ends to path as a text file (each LF as CR LF), through an
// AtomicFile (base/atomic_file.h): a symbolic link is followed, a target that is not a regular
// file is refused, and a failure never leaves a partial or emptied file behind. On failure
// returns false and sets error to a message naming path.
bool WriteTextFile(const std::string& path, std::string_view lfText, std::string& error);

// WriteTextFile a piece at a time: Open, Write each piece of LF text, Commit. After the first
// failure the pieces are dropped and Commit reports it; a file not committed is abandoned, the
// target kept as it was.
class TextFileStream {
  public:
    // On failure returns false and sets error as WriteTextFile does.
    bool Open(const std::string& path, std::string& error);
    void Write(std::string_view lfText);
    bool Commit(std::string& error);

  private:
    AtomicFile file_;
    std::string path_;
    std::string buffer_; // one piece with its line ends as CR LF
    std::string reason_; // empty until a write fails
};

// The message for a file that could not be written: Cannot write the file "path": reason.
std::string FileWriteError(const std::string& path, const std::string& reason);

} // namespace kelvane
