#include "script/text_file.h"

#include "script/smil_writer.h"

namespace kelvane {

std::string FileWriteError(const std::string& path, const std::string& reason) {
    return "Cannot write the file \"" + path + "\": " + reason + ".";
}

bool TextFileStream::Open(const std::string& path, std::string& error) {
    path_ = path;
    reason_.clear();
    std::string reason;
    if (!file_.Open(path, reason)) {
        error = FileWriteError(path, reason);
        return false;
    }
    return true;
}

void TextFileStream::Write(std::string_view lfText) {
    // Converted a piece at a time through one small buffer, so that a large text is not held a
    // second time in memory.
    constexpr size_t kPiece = 256 * 1024;
    while (reason_.empty() && !lfText.empty()) {
        const std::string_view piece = lfText.substr(0, kPiece);
        lfText.remove_prefix(piece.size());
        buffer_.clear();
        AppendTextMode(buffer_, piece);
        if (!file_.Write(buffer_, reason_) && reason_.empty())
            reason_ = "the write failed";
    }
}

bool TextFileStream::Commit(std::string& error) {
    if (reason_.empty() && file_.Commit(reason_))
        return true;
    file_.Abandon();
    error = FileWriteError(path_, reason_);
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
