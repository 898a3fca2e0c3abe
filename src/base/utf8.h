#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane {

// The length (2 to 4) of the well-formed multi-byte sequence that starts at text[i], or 0.
size_t Utf8MultiByteLength(std::string_view text, size_t i);

// The length (1 to 4) of the well-formed UTF-8 sequence that starts at text[i] (i < size), or
// 0 when the byte at i starts none: overlong forms, surrogates and values above U+10FFFF are
// not well-formed.
inline size_t Utf8SequenceLength(std::string_view text, size_t i) {
    return static_cast<unsigned char>(text[i]) < 0x80 ? 1 : Utf8MultiByteLength(text, i);
}

// Decodes the well-formed sequence at text[i] (i < size) into cp and advances i past it; false,
// with i unchanged, when the byte at i starts none.
bool DecodeUtf8(std::string_view text, size_t& i, char32_t& cp);

// The bytes with each byte that is not part of a well-formed UTF-8 sequence (overlong forms,
// surrogates and values above U+10FFFF are not) replaced by U+FFFD.
std::string ValidUtf8(std::string_view bytes);

// XML 1.0 holds neither NUL nor the other C0 control characters besides TAB, LF and CR, nor
// U+FFFE and U+FFFF, nor bytes that are not UTF-8. The offset of the first such character or
// byte in text, or npos when the text can stand in an XML document as it is.
size_t FindNonXmlText(std::string_view text);

// The text with each character or byte that FindNonXmlText finds replaced by U+FFFD; all else
// byte for byte.
std::string ValidXmlText(std::string_view text);

// True for the control characters that no text of a document may hold, because the script
// could not hold them: U+0000 to U+001F except TAB, LF and CR.
constexpr bool IsForbiddenControl(unsigned char c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

} // namespace kelvane
