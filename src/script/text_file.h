#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "base/piece_pipeline.h"

namespace kelvane {

// Writes text with LF line ends to path as a text file (each LF as CR LF), through an
// AtomicFile (base/atomic_file.h): a symbolic link is followed, a target that is not a regular
// file is refused, and a failure never leaves a partial or emptied file behind. On failure
// returns false and sets error to a message naming path.
bool WriteTextFile(const std::string& path, std::string_view lfText, std::string& error);

// WriteTextFile a piece at a time: Open, Write each piece of LF text, Commit. After the first
// failure the pieces are dropped and Commit reports it; a file not committed is abandoned, the
// target kept as it was.
//
// Once more than a piece has been written, the line ends are converted and the bytes written
// by a thread of the stream's own, so that a long text is produced and written at the same
// time: Write copies each piece into one of a few fixed buffers and returns, waiting only when
// all of them are still to be written. Memory stays a few pieces whatever the text's length.
class TextFileStream {
  public:
    TextFileStream() = default;
    ~TextFileStream();
    TextFileStream(const TextFileStream&) = delete;
    TextFileStream& operator=(const TextFileStream&) = delete;

    // On failure returns false and sets error as WriteTextFile does.
    bool Open(const std::string& path, std::string& error);
    void Write(std::string_view lfText);
    // Bytes already in text mode (CR LF), written on the caller's thread after everything
    // handed to Write before.
    void WriteTextMode(std::string_view bytes);
    bool Commit(std::string& error);

  private:
    static constexpr size_t kPiece = 256 * 1024;
    // Converts one piece to CR LF and writes it (on the pipeline's thread after the first).
    bool put(std::string_view lfPiece, std::string& reason);

    AtomicFile file_;
    std::string path_;
    std::vector<char> crlf_; // one piece with its line ends as CR LF
    std::unique_ptr<PiecePipeline> pieces_;
    bool failed_ = false; // a write in text mode failed, for this reason:
    std::string reason_;
};

// The message for a file that could not be written: Cannot write the file "path": reason.
std::string FileWriteError(const std::string& path, const std::string& reason);

} // namespace kelvane
