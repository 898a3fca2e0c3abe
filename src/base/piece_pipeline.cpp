/*
 * Splits a byte stream into pieces and consumes them in order, mostly on a second thread. Write
 * fills current_, and handOn passes a full piece straight to the consumer the first time, later
 * through queued_ to run. Emptied buffers return through spare_, and a caller that finds none
 * waits, which holds it to the consumer's pace. mutex_ guards the queue, the spares and the
 * failure. Finish hands on the last, possibly short, piece and joins the thread.
 */
#include "base/piece_pipeline.h"

#include <algorithm>
#include <new>

namespace kelvane {

PiecePipeline::PiecePipeline(Consumer consume, size_t pieceBytes, size_t buffers)
    : consume_(std::move(consume)), pieceBytes_(std::max<size_t>(pieceBytes, 1)),
      buffers_(std::max<size_t>(buffers, 1)) {}

PiecePipeline::~PiecePipeline() {
    stop();
}

void PiecePipeline::consume(std::string_view piece) {
    std::string reason;
    bool ok = false;
    try {
        ok = consume_(piece, reason);
    } catch (const std::bad_alloc&) {
        // Leaving the thread's function, this exception would end the process, so it becomes an
        // ordinary failure.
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
        bool failed;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !queued_.empty() || ending_; });
            if (queued_.empty())
                return;
            piece = std::move(queued_.front());
            queued_.pop_front();
            failed = failed_;
        }
        // After a failure pieces are still taken off and their buffers returned, so the queue
        // empties and stop can join.
        if (!failed)
            consume(piece);
        piece.clear();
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

bool PiecePipeline::handOn() {
    if (current_.empty())
        return true;
    if (!consumedOne_) {
        consumedOne_ = true;
        consume(current_);
        current_.clear();
        std::lock_guard lock(mutex_);
        return !failed_;
    }
    std::unique_lock lock(mutex_);
    if (failed_)
        return false;
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    queued_.push_back(std::move(current_));
    changed_.notify_all();
    // The next piece in a buffer the thread is done with, or a new one while fewer than
    // `buffers` exist.
    if (spare_.empty() && made_ < buffers_) {
        // made_ starts at 1 for current_, so with four buffers three more are made here before the
        // caller has to wait.
        ++made_;
        current_ = std::string();
    } else {
        changed_.wait(lock, [this] { return !spare_.empty() || failed_; });
        if (failed_) {
            current_ = std::string();
            return false;
        }
        current_ = std::move(spare_.back());
        spare_.pop_back();
    }
    return true;
}

bool PiecePipeline::Write(std::string_view bytes) {
    // With pieces of 10 bytes, a first Write of 25 consumes 10 here, queues 10 and leaves 5 in
    // current_.
    while (!bytes.empty()) {
        if (current_.capacity() < pieceBytes_)
            current_.reserve(pieceBytes_);
        const size_t take = std::min(bytes.size(), pieceBytes_ - current_.size());
        current_.append(bytes.data(), take);
        bytes.remove_prefix(take);
        if (current_.size() == pieceBytes_ && !handOn())
            return false;
    }
    std::lock_guard lock(mutex_);
    return !failed_;
}

bool PiecePipeline::Finish(std::string& reason) {
    handOn();
    stop();
    // No thread runs after stop, so failed_ and reason_ are read without the lock.
    if (!failed_)
        return true;
    reason = reason_;
    return false;
}

} // namespace kelvane
