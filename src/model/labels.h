#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane {

// Separator between a clip's region name and its location.
inline constexpr std::string_view kClipSeparator = " - ";
// Separator between a region node's name and its fit value.
inline constexpr std::string_view kFitSeparator = " : ";
// Label of an anchor without a hyperlink.
inline constexpr std::string_view kAnchorLabel = "Anchor";

// The part of a clip label after the first " - ", or the whole label.
std::string GetNodeLocation(std::string_view label);
// The part of a clip label before the first " - ", or empty.
std::string GetNodeRegion(std::string_view label);
// region + " - " + location, or location alone when region is empty.
std::string MakeClipLabel(std::string_view region, std::string_view location);
// The part of a region node label before the first " : ", or the whole label.
std::string GetRegionNodeName(std::string_view label);
// name, plus " : " + fit when fit is not empty.
std::string MakeRegionLabel(std::string_view name, std::string_view fit);

// Data word helpers. Stream clips keep begin (low 16 bits) and end (high 16 bits) in units
// of 100 ms; Image and Text keep their duration in ms in the whole word. A time beyond what
// 16 bits of 100 ms units hold (only found in damaged files) is kept at the largest value,
// so that one half never spills into the other.
constexpr uint32_t kMaxClipUnits = 0xFFFFu;
constexpr uint32_t ClipUnits(uint32_t ms) {
    return ms / 100u > kMaxClipUnits ? kMaxClipUnits : ms / 100u;
}
constexpr uint32_t ClipBeginMs(uint32_t data) {
    return (data & 0xFFFFu) * 100u;
}
constexpr uint32_t ClipEndMs(uint32_t data) {
    return (data >> 16) * 100u;
}
constexpr uint32_t WithClipBegin(uint32_t data, uint32_t ms) {
    return (data & 0xFFFF0000u) + ClipUnits(ms);
}
constexpr uint32_t WithClipEnd(uint32_t data, uint32_t ms) {
    return (ClipUnits(ms) << 16) + (data & 0xFFFFu);
}

// True when the path or URL is absolute: it holds a colon (drive letter or scheme) or
// begins with "/".
bool IsAbsoluteLocation(std::string_view location);

// Case-insensitive (ASCII and UTF-8 aware) test that `text` begins with `prefix`;
// returns the byte length of the matched prefix in `text`, or npos.
size_t MatchPrefixIgnoreCase(std::string_view text, std::string_view prefix);

// The local base address removed from the front of path when it is a prefix, ignoring case.
std::string StripLocalBase(std::string_view path, std::string_view base);

// A clip's label is the region name, " - " and the location, so a location that itself holds
// " - " would read back as another region and another location. A chosen file whose path
// holds the separator is refused before it reaches a label.

bool PathHasRegionSeparator(std::string_view path);

} // namespace kelvane
