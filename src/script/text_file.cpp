/*
 * Writes LF text to disk as CR LF, converting it piece by piece so that a long text needs little
 * memory. Open must come first; Write passes text through pieces_ to put, WriteTextMode skips the
 * conversion, and Commit settles the result. Both ways end in file_, so the pipeline is drained or
 * destroyed before the caller's thread touches that file.
 */
#include "script/text_file.h"

#include "script/smil_writer.h"

namespace kelvane {

std::string FileWriteError(const std::string& path, const std::string& reason) {
    return "Cannot write the file \"" + path + "\": " + reason + ".";
}

TextFileStream::~TextFileStream() {
    // The pipeline's thread may still be writing into file_.
    pieces_.reset();
}

bool TextFileStream::Open(const std::string& path, std::string& error) {
    pieces_.reset();
    failed_ = false;
    reason_.clear();
    path_ = path;
    std::string reason;
    if (!file_.Open(path, reason)) {
        error = FileWriteError(path, reason);
        return false;
    }
    pieces_ = std::make_unique<PiecePipeline>(
        [this](std::string_view piece, std::string& why) { return put(piece, why); }, kPiece);
    return true;
}

bool TextFileStream::put(std::string_view lfPiece, std::string& reason) {
    return file_.Write(InTextMode(lfPiece, crlf_), reason);
}

void TextFileStream::Write(std::string_view lfText) {
    if (pieces_)
        pieces_->Write(lfText);
}

void TextFileStream::WriteTextMode(std::string_view bytes) {
    if (!pieces_ || failed_)
        return;
    // What Write gathered goes into the file first.
    if (!pieces_->Finish(reason_) || !file_.Write(bytes, reason_))
        failed_ = true;
}

bool TextFileStream::Commit(std::string& error) {
    // A failed WriteTextMode left its reason in reason_; otherwise Finish or the file's Commit
    // fills in this copy. Without an Open that succeeded, the generic text below is used.
    std::string reason = reason_;
    if (pieces_ && !failed_ && pieces_->Finish(reason) && file_.Commit(reason)) {
        pieces_.reset();
        return true;
    }
    pieces_.reset();
    file_.Abandon();
    error = FileWriteError(path_, reason.empty() ? "the write failed" : reason);
    return false;
}

bool WriteTextFile(const std::string& path, std::string_view lfText, std::string& error) {
    error.clear();
    TextFileStream file;
    if (!file.Open(path, error))
        return false;
    file.Write(lfText);
    return file.Commit(error);
}

} // namespace kelvane
