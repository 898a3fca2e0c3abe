/*
 * Edits and searches an ordered list of regions, measures and clips their extents, and moves them
 * to and from a binary archive. The stream carries no field names, so a region's Store and Load
 * must handle the fields in the same order. Searches run from the back, so the later of two equal
 * names is found.
 */
#include "model/region.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace kelvane {

std::string FormatColor(ColorValue c) {
    char buf[8];
    // Red sits in the low byte, so 0x0000FF prints as "#FF0000". The top byte is masked off, which
    // makes kNoColor print as "#000000". The buffer holds exactly seven characters and the
    // terminator.
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return buf;
}

// Top goes before left, unlike in the constructor. Six 32-bit numbers and two length bytes make
// the 26-byte minimum that the list's Load counts on, so a changed field set must change that
// figure too.
void CSmilRegion::Store(ArchiveWriter& ar) const {
    ar.WriteString(name);
    ar.WriteString(fit);
    ar.WriteU32(top);
    ar.WriteU32(left);
    ar.WriteU32(width);
    ar.WriteU32(height);
    ar.WriteU32(color);
    ar.WriteI32(zIndex);
}

void CSmilRegion::Load(ArchiveReader& ar) {
    name = ar.ReadString();
    fit = ar.ReadString();
    top = ar.ReadU32();
    left = ar.ReadU32();
    width = ar.ReadU32();
    height = ar.ReadU32();
    color = ar.ReadU32();
    zIndex = ar.ReadI32();
}

void RegionList::RemoveRegionAt(size_t index) {
    if (index < regions_.size())
        regions_.erase(regions_.begin() + static_cast<long>(index));
}

void RegionList::InsertRegionAt(size_t index, CSmilRegion region) {
    // Clamping keeps the iterator below from passing end().
    index = std::min(index, regions_.size());
    regions_.insert(regions_.begin() + static_cast<long>(index), std::move(region));
}

int RegionList::FindRegion(std::string_view name) const {
    // The test comes before the decrement, so the unsigned i stops after index 0 and an empty list
    // is never entered.
    for (size_t i = regions_.size(); i-- > 0;)
        if (regions_[i].name == name)
            return static_cast<int>(i);
    return -1;
}

std::string RegionList::GetRegionNameList() const {
    // An empty list gives "|"; regions a and b give "|b|a|".
    std::string s = "|";
    for (size_t i = regions_.size(); i-- > 0;) {
        s += regions_[i].name;
        s += '|';
    }
    return s;
}

namespace {
// Edge positions are summed without wrapping: a region from a damaged file whose offset plus
// extent exceeds 32 bits still reaches beyond every player edge.
uint64_t FarEdge(uint32_t offset, uint32_t extent) {
    return uint64_t(offset) + extent;
}
uint32_t Saturate(uint64_t v) {
    return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

// The extent that keeps a region inside an edge at `limit`.
void ClipExtent(uint32_t offset, uint32_t& extent, uint32_t limit) {
    if (FarEdge(offset, extent) <= limit)
        return;
    // The comparison guards the unsigned subtraction from wrapping. With limit 400, offset 300 and
    // extent 200 the extent becomes 100.
    extent = offset >= limit ? 0 : limit - offset;
}
} // namespace

uint32_t RegionList::GetRegionsRight() const {
    uint64_t m = 0;
    for (const auto& r : regions_)
        m = std::max(m, FarEdge(r.left, r.width));
    return Saturate(m);
}

uint32_t RegionList::GetRegionsBottom() const {
    uint64_t m = 0;
    for (const auto& r : regions_)
        m = std::max(m, FarEdge(r.top, r.height));
    return Saturate(m);
}

void RegionList::ClipRegionWidths(uint32_t w) {
    for (size_t i = regions_.size(); i-- > 0;)
        ClipExtent(regions_[i].left, regions_[i].width, w);
}

void RegionList::ClipRegionHeights(uint32_t h) {
    for (size_t i = regions_.size(); i-- > 0;)
        ClipExtent(regions_[i].top, regions_[i].height, h);
}

namespace {
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassIndexTag = 0x8000;
constexpr uint16_t kSchema = 1;
constexpr std::string_view kClassName = "CSmilRegion";
} // namespace

void RegionList::Store(ArchiveWriter& ar) const {
    size_t n = regions_.size();
    // 0xFFFF marks a 32-bit count that follows, so a list of exactly 65535 regions already needs
    // the long form.
    if (n < 0xFFFF) {
        ar.WriteU16(static_cast<uint16_t>(n));
    } else {
        ar.WriteU16(0xFFFF);
        ar.WriteU32(static_cast<uint32_t>(n));
    }
    for (size_t i = 0; i < n; ++i) {
        if (i == 0) {
            ar.WriteU16(kNewClassTag);
            ar.WriteU16(kSchema);
            ar.WriteU16(static_cast<uint16_t>(kClassName.size()));
            ar.WriteBytes(kClassName);
        } else {
            ar.WriteU16(kClassIndexTag | 1);
        }
        regions_[i].Store(ar);
    }
}

void RegionList::Load(ArchiveReader& ar) {
    uint32_t n = ar.ReadU16();
    if (n == 0xFFFF)
        n = ar.ReadU32();
    // Each region takes at least 2 + 26 bytes; refuse counts the stream cannot hold before
    // allocating for them.
    if (n > ar.Remaining() / 28)
        throw ArchiveError("the region count exceeds the stream");
    std::vector<CSmilRegion> loaded;
    loaded.reserve(n);
    bool classKnown = false;
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t tag = ar.ReadU16();
        // A class header is accepted before any entry, not just the first; a back reference needs
        // one earlier in the list.
        if (tag == kNewClassTag) {
            uint16_t schema = ar.ReadU16();
            uint16_t len = ar.ReadU16();
            std::string_view cls = ar.ReadBytes(len);
            if (schema != kSchema || cls != kClassName)
                throw ArchiveError("the region list holds an object of another class");
            classKnown = true;
        } else if (tag == (kClassIndexTag | 1)) {
            if (!classKnown)
                throw ArchiveError("the region list refers to an unknown class");
        } else {
            // A null entry or a reference to anything but the region class.
            throw ArchiveError("the region list holds an unreadable object");
        }
        CSmilRegion r;
        r.Load(ar);
        loaded.push_back(std::move(r));
    }
    // The list is replaced only after every region was read, so an exception above leaves the old
    // regions in place.
    regions_ = std::move(loaded);
}

} // namespace kelvane
