#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kelvane {

// Passes pieces of bytes, in order, to a consumer on a thread of its own, so that what
// produces them goes on while the consumer writes them out. The first piece is consumed on
// the caller's thread: a short output starts no thread. At most `buffers` pieces wait at a
// time, each a copy of what was submitted, so memory stays a few pieces whatever the total.
// After the first failure nothing more is consumed.
class PiecePipeline {
  public:
    // Consumes one piece; on failure returns false with the reason (a lowercase clause).
    using Consumer = std::function<bool(std::string_view piece, std::string& reason)>;

    explicit PiecePipeline(Consumer consume, size_t buffers = 4);
    // Waits for the pieces still queued.
    ~PiecePipeline();
    PiecePipeline(const PiecePipeline&) = delete;
    PiecePipeline& operator=(const PiecePipeline&) = delete;

    // Hands a piece on; false once a piece has failed.
    bool Submit(std::string_view piece);
    // Waits until every piece submitted is consumed; false with the first failure's reason.
    bool Finish(std::string& reason);
    // Whether a piece has failed so far.
    bool Failed();

  private:
    void consume(std::string_view piece);
    void run();
    void stop();

    Consumer consume_;
    size_t buffers_;
    size_t made_ = 0;      // buffers made so far
    bool started_ = false; // the first piece was submitted
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queued_; // pieces for the thread, in order
    std::vector<std::string> spare_; // buffers for the next pieces
    std::string reason_;             // the first failure's reason
    bool failed_ = false;
    bool ending_ = false;
};

} // namespace kelvane
