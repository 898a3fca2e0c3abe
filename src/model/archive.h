#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvane {

// Thrown by ArchiveReader when the stream ends early or holds something unreadable.
class ArchiveError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Where an ArchiveWriter sends its bytes when it streams them; Write throws ArchiveError
// when they cannot be taken.
class ArchiveSink {
  public:
    virtual ~ArchiveSink() = default;
    virtual void Write(std::string_view bytes) = 0;
};

// Writes the little-endian archive form of the document stream into memory or, with a sink,
// through a small buffer into the sink.
class ArchiveWriter {
  public:
    ArchiveWriter() = default;
    explicit ArchiveWriter(ArchiveSink* sink) : sink_(sink) { buf_.reserve(kSinkBuffer); }

    void WriteU8(uint8_t v) {
        buf_.push_back(static_cast<char>(v));
        Spill();
    }
    void WriteU16(uint16_t v);
    void WriteU32(uint32_t v);
    void WriteI32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
    // Text form: a length prefix (1, 3 or 7 bytes) and the bytes, no terminator.
    void WriteString(std::string_view s);
    void WriteBytes(std::string_view s) {
        buf_.append(s);
        Spill();
    }

    // Everything written so far (without a sink).
    const std::string& Bytes() const { return buf_; }
    std::string TakeBytes() { return std::move(buf_); }
    // The number of bytes written so far, with or without a sink.
    size_t Size() const { return sent_ + buf_.size(); }
    // Room for n bytes in all (without a sink; with one the buffer stays small).
    void Reserve(size_t n);
    // Sends what the buffer holds to the sink.
    void Flush();

  private:
    // Pieces of this size keep the hand-overs to a writing thread few (about 200 for a
    // 50 MB stream).
    static constexpr size_t kSinkBuffer = 256 * 1024;
    void Spill() {
        if (sink_ && buf_.size() >= kSinkBuffer)
            Flush();
    }

    ArchiveSink* sink_ = nullptr;
    std::string buf_;
    size_t sent_ = 0;
};

// Where an ArchiveReader takes its bytes when it reads a stream a piece at a time: Read
// fills up to n bytes and returns how many, 0 only at the end; it throws ArchiveError when
// the bytes cannot be read.
class ArchiveSource {
  public:
    virtual ~ArchiveSource() = default;
    virtual size_t Read(char* to, size_t n) = 0;
};

// Reads the archive form from a byte range, or from a source of a known length through a
// buffer of a few hundred KiB; every read checks the remaining length first. A view returned
// by ReadStringView or ReadBytes is valid while the bytes are: for a source, until the next
// read.
class ArchiveReader {
  public:
    explicit ArchiveReader(std::string_view data) : data_(data), size_(data.size()) {}
    ArchiveReader(ArchiveSource& source, uint64_t size);
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    uint8_t ReadU8();
    uint16_t ReadU16();
    uint32_t ReadU32();
    int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
    std::string ReadString();
    // The same text form, as a view into the archive's bytes (see above).
    std::string_view ReadStringView();
    std::string_view ReadBytes(size_t n);

    // The bytes at hand from the current position, without reading any more of the stream:
    // a reader that parses many small items takes them from here and Skips what it used,
    // falling back to the reads above for an item that is not all at hand. The view is
    // valid until the next read.
    std::string_view Buffered() const { return data_.substr(pos_); }
    // Consumes n of the bytes at hand (n at most Buffered().size()).
    void Skip(size_t n) { pos_ += n; }

    uint64_t Position() const { return base_ + pos_; }
    uint64_t Remaining() const { return size_ - Position(); }
    bool AtEnd() const { return Remaining() == 0; }

  private:
    static constexpr size_t kPiece = 256 * 1024;
    // Makes n bytes readable at pos_, or throws when the stream ends first.
    void need(size_t n) {
        if (n > data_.size() - pos_)
            fill(n);
    }
    void fill(size_t n);

    std::string_view data_; // the bytes at hand: all of them, or the buffer's
    size_t pos_ = 0;        // the next byte in data_
    uint64_t base_ = 0;     // the stream position of data_'s first byte
    uint64_t size_ = 0;
    ArchiveSource* source_ = nullptr;
    std::string buffer_;
};

} // namespace kelvane
