#include "script/text_file.h"

#include <new>

#include "script/smil_writer.h"

namespace kelvane {

std::string FileWriteError(const std::string& path, const std::string& reason) {
    return "Cannot write the file \"" + path + "\": " + reason + ".";
}

TextFileStream::~TextFileStream() {
    stop();
}

bool TextFileStream::Open(const std::string& path, std::string& error) {
    path_ = path;
    reason_.clear();
    failed_ = false;
    written_ = 0;
    std::string reason;
    if (!file_.Open(path, reason)) {
        error = FileWriteError(path, reason);
        return false;
    }
    return true;
}

void TextFileStream::put(std::string_view lfPiece, std::vector<char>& crlf) {
    std::string reason;
    bool written = false;
    try {
        // The buffer only grows, so its room is cleared once, not for every piece.
        if (crlf.size() < 2 * lfPiece.size())
            crlf.resize(2 * lfPiece.size());
        const size_t n = CopyInTextMode(lfPiece, crlf.data());
        written = file_.Write(std::string_view(crlf.data(), n), reason);
    } catch (const std::bad_alloc&) {
        reason = "there is not enough memory";
    }
    if (!written) {
        std::lock_guard lock(mutex_);
        reason_ = reason.empty() ? "the write failed" : reason;
        failed_ = true;
    }
}

void TextFileStream::run() {
    std::vector<char> crlf;
    for (;;) {
        std::string piece;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !queued_.empty() || ending_; });
            if (queued_.empty())
                return;
            piece = std::move(queued_.front());
            queued_.pop_front();
        }
        if (!failed_)
            put(piece, crlf);
        {
            std::lock_guard lock(mutex_);
            spare_.push_back(std::move(piece));
        }
        changed_.notify_all();
    }
}

void TextFileStream::stop() {
    if (!writer_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    writer_.join();
    ending_ = false;
}

void TextFileStream::Write(std::string_view lfText) {
    while (!lfText.empty()) {
        const std::string_view piece = lfText.substr(0, kPiece);
        lfText.remove_prefix(piece.size());
        written_ += piece.size();
        if (!writer_.joinable() && written_ <= kPiece) {
            // A short text is written here and now: no thread for a metafile.
            if (!failed_)
                put(piece, buffer_);
            continue;
        }
        std::unique_lock lock(mutex_);
        if (failed_)
            return;
        if (!writer_.joinable())
            writer_ = std::thread([this] { run(); });
        if (spare_.empty() && buffers_ < kBuffers) {
            spare_.emplace_back().reserve(kPiece);
            ++buffers_;
        }
        changed_.wait(lock, [this] { return !spare_.empty() || failed_; });
        if (failed_)
            return;
        std::string buffer = std::move(spare_.back());
        spare_.pop_back();
        buffer.assign(piece);
        queued_.push_back(std::move(buffer));
        lock.unlock();
        changed_.notify_all();
    }
}

bool TextFileStream::Commit(std::string& error) {
    stop();
    if (!failed_ && file_.Commit(reason_))
        return true;
    file_.Abandon();
    error = FileWriteError(path_, reason_.empty() ? "the write failed" : reason_);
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
