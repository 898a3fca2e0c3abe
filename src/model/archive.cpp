#include "model/archive.h"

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

void ArchiveReader::need(size_t n) const {
    if (n > Remaining())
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
