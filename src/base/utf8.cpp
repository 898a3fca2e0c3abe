/*
 * Checks UTF-8 by byte ranges and builds decoding, repair and the XML text test on that one check.
 * Utf8MultiByteLength judges a sequence by its lead byte and the range its second byte may have,
 * and the other functions advance by the length it gives. The repairing functions copy good
 * stretches unchanged and put U+FFFD for the rest; ValidXmlText leaves the search to
 * FindNonXmlText.
 */
#include "base/utf8.h"

namespace kelvane {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// U+FFFE and U+FFFF, the two characters of the Basic Multilingual Plane XML leaves out.
bool IsNonCharacter(const unsigned char* b, size_t len) {
    return len == 3 && b[0] == 0xEF && b[1] == 0xBF && (b[2] == 0xBE || b[2] == 0xBF);
}

} // namespace

size_t Utf8MultiByteLength(std::string_view text, size_t i) {
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    auto cont = [&](size_t k, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        // The test against n comes first, so a sequence cut off by the end of the text counts as
        // malformed and nothing past it is read.
        return k < n && b[k] >= lo && b[k] <= hi;
    };
    const unsigned char c = b[i];
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF)
        return cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // After E0 a second byte below A0 would be an overlong form of a value under U+0800; after
        // ED one above 9F would give a surrogate.
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // F0 needs at least 90 to reach U+10000, and F4 at most 8F to stay within U+10FFFF.
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    }
    return 0;
}

bool DecodeUtf8(std::string_view text, size_t& i, char32_t& cp) {
    const size_t len = Utf8SequenceLength(text, i);
    if (len == 0)
        return false;
    const auto* b = reinterpret_cast<const unsigned char*>(text.data() + i);
    // The lead byte keeps 7, 5, 4 or 3 bits; each continuation byte 6.
    static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    // For E2 82 AC the lead leaves 0x2, the next byte makes it 0x82 and the last 0x20AC.
    cp = b[0] & kLeadMask[len];
    for (size_t k = 1; k < len; ++k)
        cp = (cp << 6) | (b[k] & 0x3F);
    i += len;
    return true;
}

std::string ValidUtf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        const size_t len = Utf8SequenceLength(in, i);
        if (len == 0) {
            out += kReplacement;
            // Only one byte is skipped, so the surrogate ED A0 80 becomes three replacement
            // characters.
            ++i;
        } else {
            out.append(in.substr(i, len));
            i += len;
        }
    }
    return out;
}

size_t FindNonXmlText(std::string_view text) {
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = b[i];
        if (c >= 0x20 && c < 0x80) {
            ++i;
            continue;
        }
        if (c < 0x80) {
            if (IsForbiddenControl(c))
                return i;
            ++i;
            continue;
        }
        const size_t len = Utf8SequenceLength(text, i);
        if (len == 0 || IsNonCharacter(b + i, len))
            return i;
        i += len;
    }
    return std::string_view::npos;
}

std::string ValidXmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // The offset found is relative to i, because the search runs on the rest of the text.
        const size_t at = FindNonXmlText(text.substr(i));
        if (at == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, at));
        i += at;
        out += kReplacement;
        // A non-character is one character of three bytes; anything else one byte.
        const size_t len = Utf8SequenceLength(text, i);
        i += len == 3 && IsNonCharacter(b + i, len) ? 3 : 1;
    }
    return out;
}

} // namespace kelvane
