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

// Gathers bytes into pieces of a fixed size and passes the pieces, in order, to a consumer on
// a thread of its own, so that what produces the bytes goes on while the consumer writes them
// out. The first piece is consumed on the caller's thread, so a short output (less than two
// pieces) starts no thread. At most `buffers` pieces are held at a time, so memory stays a
// few pieces whatever the total. After the first failure nothing more is consumed.
class PiecePipeline {
  public:
    // Consumes one piece; on failure returns false with the reason (a lowercase clause).
    using Consumer = std::function<bool(std::string_view piece, std::string& reason)>;

    PiecePipeline(Consumer consume, size_t pieceBytes, size_t buffers = 4);
    // Waits for the pieces still queued; bytes not yet handed on are dropped.
    ~PiecePipeline();
    PiecePipeline(const PiecePipeline&) = delete;
    PiecePipeline& operator=(const PiecePipeline&) = delete;

    // Adds bytes; each piece that fills is handed on. False once a piece has failed.
    bool Write(std::string_view bytes);
    // Hands on what is gathered and waits until every piece is consumed; false with the first
    // failure's reason.
    bool Finish(std::string& reason);

  private:
    void consume(std::string_view piece);
    // Hands the gathered piece on (to the thread once the first is done).
    bool handOn();
    void run();
    void stop();

    Consumer consume_;
    size_t pieceBytes_;
    size_t buffers_;
    size_t made_ = 1;          // buffers made so far, the one being gathered too
    bool consumedOne_ = false; // the first piece went to the consumer here
    std::string current_;      // the piece being gathered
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
