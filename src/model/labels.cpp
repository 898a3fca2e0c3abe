#include "model/labels.h"

#include <cstring>

#include "base/utf8.h"

namespace kelvane {

std::string GetNodeLocation(std::string_view label) {
    size_t p = label.find(kClipSeparator);
    if (p == std::string_view::npos)
        return std::string(label);
    return std::string(label.substr(p + kClipSeparator.size()));
}

std::string GetNodeRegion(std::string_view label) {
    size_t p = label.find(kClipSeparator);
    if (p == std::string_view::npos)
        return {};
    return std::string(label.substr(0, p));
}

std::string MakeClipLabel(std::string_view region, std::string_view location) {
    std::string s;
    if (!region.empty()) {
        s.reserve(region.size() + kClipSeparator.size() + location.size());
        s += region;
        s += kClipSeparator;
    }
    s += location;
    return s;
}

std::string GetRegionNodeName(std::string_view label) {
    size_t p = label.find(kFitSeparator);
    return std::string(p == std::string_view::npos ? label : label.substr(0, p));
}

std::string MakeRegionLabel(std::string_view name, std::string_view fit) {
    std::string s(name);
    if (!fit.empty()) {
        s += kFitSeparator;
        s += fit;
    }
    return s;
}

bool IsAbsoluteLocation(std::string_view location) {
    return location.find(':') != std::string_view::npos ||
           (!location.empty() && location.front() == '/');
}

namespace {

// Decodes one UTF-8 sequence at text[i]; returns its code point (or the byte itself when no
// well-formed sequence starts there) and advances i.
char32_t DecodeOne(std::string_view text, size_t& i) {
    char32_t cp;
    if (DecodeUtf8(text, i, cp))
        return cp;
    return static_cast<unsigned char>(text[i++]);
}

char32_t FoldCase(char32_t c) {
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    // Latin-1 supplement upper-case letters (not the multiplication sign).
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 32;
    // Latin Extended-A pairs upper and lower case as neighbours: the upper-case letter is the
    // even one in U+0100..U+0137 and U+014A..U+0177, the odd one in U+0139..U+0148 and
    // U+0179..U+017E. U+0178 is the capital of U+00FF.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return (c % 2 == 0 && c != 0x130) ? c + 1 : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return c % 2 == 1 ? c + 1 : c;
    if (c == 0x178)
        return 0xFF;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 32; // Greek
    if (c >= 0x410 && c <= 0x42F)
        return c + 32; // Cyrillic
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    return c;
}

} // namespace

size_t MatchPrefixIgnoreCase(std::string_view text, std::string_view prefix) {
    size_t i = 0, j = 0;
    while (j < prefix.size()) {
        if (i >= text.size())
            return std::string_view::npos;
        char32_t a = DecodeOne(text, i);
        char32_t b = DecodeOne(prefix, j);
        if (FoldCase(a) != FoldCase(b))
            return std::string_view::npos;
    }
    return i;
}

std::string StripLocalBase(std::string_view path, std::string_view base) {
    if (base.empty())
        return std::string(path);
    size_t n = MatchPrefixIgnoreCase(path, base);
    if (n == std::string_view::npos)
        return std::string(path);
    return std::string(path.substr(n));
}

bool PathHasRegionSeparator(std::string_view path) {
    return path.find(kClipSeparator) != std::string_view::npos;
}

} // namespace kelvane
