// Integers in the document stream, the property sets and the summary values are stored least
// significant byte first, whatever the machine.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/little_endian.h"

namespace kelvane {
namespace {

template <typename T> struct Case {
    T value;
    std::string bytes;
};

template <typename T> void CheckBothWays(const Case<T>& c) {
    SCOPED_TRACE(testing::Message() << "value " << uint64_t{c.value});
    EXPECT_EQ(LittleEndianBytes<T>(c.value), c.bytes);
    EXPECT_EQ(LoadLittleEndian<T>(c.bytes.data()), c.value);
    std::string appended = "head";
    AppendLittleEndian<T>(appended, c.value);
    EXPECT_EQ(appended, "head" + c.bytes);
}

TEST(LittleEndian, ValuesAndBytesBothWays) {
    // Bytes from 0x80 up would come back sign-extended if a byte were widened as a char.
    for (const auto& c :
         {Case<uint16_t>{0x0000, std::string("\x00\x00", 2)}, Case<uint16_t>{0xFDE9, "\xE9\xFD"},
          Case<uint16_t>{0x80FF, "\xFF\x80"}, Case<uint16_t>{0xFFFF, "\xFF\xFF"}})
        CheckBothWays(c);
    for (const auto& c : {Case<uint32_t>{0x12345678, "\x78\x56\x34\x12"},
                          Case<uint32_t>{0x80000001, std::string("\x01\x00\x00\x80", 4)},
                          Case<uint32_t>{0xFF00FF00, std::string("\x00\xFF\x00\xFF", 4)},
                          Case<uint32_t>{0xFFFFFFFF, "\xFF\xFF\xFF\xFF"}})
        CheckBothWays(c);
    for (const auto& c :
         {Case<uint64_t>{0x01D2C3B4A5968778ull, "\x78\x87\x96\xA5\xB4\xC3\xD2\x01"},
          Case<uint64_t>{0x8000000000000000ull, std::string("\x00\x00\x00\x00\x00\x00\x00\x80", 8)},
          Case<uint64_t>{0xFFFFFFFFFFFFFFFFull, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"}})
        CheckBothWays(c);
}

TEST(LittleEndian, ReadsOnlyItsOwnBytes) {
    const std::string bytes = "\x01\x02\x03\x04\xFF\xFF";
    EXPECT_EQ(LoadLittleEndian<uint16_t>(bytes.data() + 1), 0x0302u);
    EXPECT_EQ(LoadLittleEndian<uint32_t>(bytes.data()), 0x04030201u);
}

} // namespace
} // namespace kelvane
