// Every reader and writer of texts agrees on what a character is: a well-formed UTF-8
// sequence, or else one byte of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.h"

namespace kelvane {
namespace {

TEST(Utf8Decode, WellFormedSequencesOnly) {
    struct Case {
        std::string text;
        size_t length; // 0: no well-formed sequence starts at 0
        char32_t cp;
    };
    const std::vector<Case> cases = {
        {"A", 1, U'A'},
        {std::string("\0", 1), 1, 0},
        {"\x7F", 1, 0x7F},
        {"\xC2\x80", 2, 0x80},
        {"\xC3\xA4x", 2, 0xE4},
        {"\xDF\xBF", 2, 0x7FF},
        {"\xE0\xA0\x80", 3, 0x800},
        {"\xED\x9F\xBF", 3, 0xD7FF},
        {"\xEE\x80\x80", 3, 0xE000},
        {"\xEF\xBF\xBF", 3, 0xFFFF},
        {"\xF0\x90\x80\x80", 4, 0x10000},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"\xC0\x80", 0, 0},         // overlong NUL
        {"\xC1\x81", 0, 0},         // overlong 'A'
        {"\xE0\x9F\xBF", 0, 0},     // overlong U+07FF
        {"\xF0\x8F\xBF\xBF", 0, 0}, // overlong U+FFFF
        {"\xED\xA0\x80", 0, 0},     // surrogate U+D800
        {"\xED\xBF\xBF", 0, 0},     // surrogate U+DFFF
        {"\xF4\x90\x80\x80", 0, 0}, // beyond U+10FFFF
        {"\xF5\x80\x80\x80", 0, 0},
        {"\x80", 0, 0}, // a continuation byte alone
        {"\xC3", 0, 0}, // cut short
        {"\xE2\x82", 0, 0},
        {"\xF0\x9F\x98", 0, 0},
        {"\xC3x", 0, 0}, // a lead byte before a plain one
        {"\xFF", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(Utf8SequenceLength(c.text, 0), c.length);
        size_t i = 0;
        char32_t cp = 0xABCD;
        EXPECT_EQ(DecodeUtf8(c.text, i, cp), c.length != 0);
        EXPECT_EQ(i, c.length);
        if (c.length != 0) {
            EXPECT_EQ(cp, c.cp);
        }
    }
}

TEST(Utf8Decode, WalksATextCharacterByCharacter) {
    const std::string text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80z";
    std::u32string decoded;
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        ASSERT_TRUE(DecodeUtf8(text, i, cp)) << "at " << i;
        decoded.push_back(cp);
    }
    EXPECT_EQ(decoded, U"a\u00E4\u20AC\U0001F600z");
    // The sequence at an offset is judged on the bytes from there to the end.
    EXPECT_EQ(Utf8SequenceLength(text, 1), 2u);
    EXPECT_EQ(Utf8SequenceLength(text, 2), 0u);
    EXPECT_EQ(Utf8SequenceLength(text.substr(0, 8), 6), 0u);
}

} // namespace
} // namespace kelvane
