#include "base/piece_pipeline.h"

#include <new>

namespace kelvane {

PiecePipeline::PiecePipeline(Consumer consume, size_t buffers)
    : consume_(std::move(consume)), buffers_(buffers == 0 ? 1 : buffers) {}

PiecePipeline::~PiecePipeline() {
    stop();
}

void PiecePipeline::consume(std::string_view piece) {
    std::string reason;
    bool ok = false;
    try {
        ok = consume_(piece, reason);
    } catch (const std::bad_alloc&) {
        reason = "there is not enough memory";
    }
    if (!ok) {
        std::lock_guard lock(mutex_);
        if (!failed_)
            reason_ = reason.empty() ? "the write failed" : reason;
        failed_ = true;
    }
}

void PiecePipeline::run() {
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
        bool failed;
        {
            std::lock_guard lock(mutex_);
            failed = failed_;
        }
        if (!failed)
            consume(piece);
        {
            std::lock_guard lock(mutex_);
            spare_.push_back(std::move(piece));
        }
        changed_.notify_all();
    }
}

void PiecePipeline::stop() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
    ending_ = false;
}

bool PiecePipeline::Submit(std::string_view piece) {
    if (!started_ && !thread_.joinable()) {
        // The first piece here and now.
        started_ = true;
        consume(piece);
        return !Failed();
    }
    std::unique_lock lock(mutex_);
    if (failed_)
        return false;
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    if (spare_.empty() && made_ < buffers_) {
        spare_.emplace_back().reserve(piece.size());
        ++made_;
    }
    changed_.wait(lock, [this] { return !spare_.empty() || failed_; });
    if (failed_)
        return false;
    std::string buffer = std::move(spare_.back());
    spare_.pop_back();
    buffer.assign(piece);
    queued_.push_back(std::move(buffer));
    lock.unlock();
    changed_.notify_all();
    return true;
}

bool PiecePipeline::Finish(std::string& reason) {
    stop();
    if (!failed_)
        return true;
    reason = reason_;
    return false;
}

bool PiecePipeline::Failed() {
    std::lock_guard lock(mutex_);
    return failed_;
}

} // namespace kelvane
