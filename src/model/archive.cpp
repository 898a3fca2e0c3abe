/*
 * Encodes and decodes little-endian integers and length-prefixed strings. The writer appends to
 * buf_ and, with a sink, empties it whenever it reaches a threshold, so a last Flush must send the
 * rest. The reader serves its reads from data_ after need() has made enough bytes available;
 * fill() moves the unread bytes to the front of buffer_ and tops it up from the source.
 */
#include "model/archive.h"

#include <algorithm>
#include <cstring>

#include "base/little_endian.h"

namespace kelvane {

void ArchiveWriter::Reserve(size_t n) {
    if (!sink_)
        buf_.reserve(n);
}

void ArchiveWriter::Flush() {
    if (!sink_ || buf_.empty())
        return;
    sink_->Write(buf_);
    sent_ += buf_.size();
    buf_.clear();
}

void ArchiveWriter::WriteU16(uint16_t v) {
    AppendLittleEndian(buf_, v);
    Spill();
}

void ArchiveWriter::WriteU32(uint32_t v) {
    AppendLittleEndian(buf_, v);
    Spill();
}

// The prefix grows with the length: 254 bytes take FE, 300 take FF 2C 01, and 70000 take FF FF FF
// 70 11 01 00.
void ArchiveWriter::WriteString(std::string_view s) {
    size_t n = s.size();
    if (n < 255) {
        WriteU8(static_cast<uint8_t>(n));
    } else if (n < 65534) {
        WriteU8(0xFF);
        WriteU16(static_cast<uint16_t>(n));
    } else {
        WriteU8(0xFF);
        WriteU16(0xFFFF);
        WriteU32(static_cast<uint32_t>(n));
    }
    buf_.append(s);
    Spill();
}

ArchiveReader::ArchiveReader(ArchiveSource& source, uint64_t size)
    : size_(size), source_(&source) {}

void ArchiveReader::fill(size_t n) {
    // A reader over a byte range always throws here, since all its bytes are at hand already;
    // source_ is therefore used only when it is set.
    if (n > Remaining())
        throw ArchiveError("the document stream ends early");
    // The unread bytes move to the front, and the buffer is filled a piece at a time: at
    // least n bytes, more while a piece fits, so that a text longer than a piece is read
    // whole.
    const size_t kept = data_.size() - pos_;
    const size_t want = std::max(n, kPiece);
    if (buffer_.size() < want) {
        std::string bigger(want, '\0');
        // data_ may point into buffer_, so the kept bytes are copied before the swap lets the old
        // buffer go.
        if (kept > 0)
            std::memcpy(bigger.data(), data_.data() + pos_, kept);
        buffer_.swap(bigger);
    } else if (kept > 0) {
        // Source and target may overlap, hence memmove.
        std::memmove(buffer_.data(), data_.data() + pos_, kept);
    }
    base_ += pos_;
    size_t have = kept;
    const size_t goal = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), size_ - base_));
    while (have < goal) {
        const size_t got = source_->Read(buffer_.data() + have, goal - have);
        if (got == 0)
            break;
        have += got;
    }
    data_ = std::string_view(buffer_.data(), have);
    pos_ = 0;
    if (n > have)
        throw ArchiveError("the document stream ends early");
}

uint8_t ArchiveReader::ReadU8() {
    need(1);
    return static_cast<uint8_t>(data_[pos_++]);
}

uint16_t ArchiveReader::ReadU16() {
    need(2);
    const auto v = LoadLittleEndian<uint16_t>(data_.data() + pos_);
    pos_ += 2;
    return v;
}

uint32_t ArchiveReader::ReadU32() {
    need(4);
    const auto v = LoadLittleEndian<uint32_t>(data_.data() + pos_);
    pos_ += 4;
    return v;
}

std::string_view ArchiveReader::ReadBytes(size_t n) {
    need(n);
    std::string_view v = data_.substr(pos_, n);
    pos_ += n;
    return v;
}

std::string_view ArchiveReader::ReadStringView() {
    uint32_t n = ReadU8();
    if (n == 0xFF) {
        n = ReadU16();
        if (n == 0xFFFF)
            n = ReadU32();
    }
    return ReadBytes(n);
}

std::string ArchiveReader::ReadString() {
    return std::string(ReadStringView());
}

} // namespace kelvane
