#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model/archive.h"

namespace kelvane {

// A colour: red in the lowest byte, then green, then blue; kNoColor means none.
using ColorValue = uint32_t;
inline constexpr ColorValue kNoColor = 0x80000000u;

// "#RRGGBB" from the low 24 bits.
std::string FormatColor(ColorValue c);

// One display region.
struct CSmilRegion {
    std::string name;
    std::string fit; // "", "fill" or "meet"; "" means hidden
    uint32_t top = 0;
    uint32_t left = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    ColorValue color = kNoColor;
    int32_t zIndex = -1;

    CSmilRegion() = default;
    // Argument order as the region dialog hands the values over.
    CSmilRegion(std::string name, std::string fit, uint32_t left, uint32_t top, uint32_t width,
                uint32_t height, ColorValue color, int32_t zIndex)
        : name(std::move(name)), fit(std::move(fit)), top(top), left(left), width(width),
          height(height), color(color), zIndex(zIndex) {}

    void Store(ArchiveWriter& ar) const;
    void Load(ArchiveReader& ar);
    bool operator==(const CSmilRegion&) const = default;
};

// Player window size and colour. Height comes before width, as in the file.
struct PlayerAttributes {
    uint32_t height = 0;
    uint32_t width = 0;
    ColorValue color = kNoColor;
    bool operator==(const PlayerAttributes&) const = default;
};

// The document's ordered list of regions.
class RegionList {
  public:
    size_t GetRegionCount() const { return regions_.size(); }
    const CSmilRegion& At(size_t i) const { return regions_[i]; }
    CSmilRegion& At(size_t i) { return regions_[i]; }
    const std::vector<CSmilRegion>& All() const { return regions_; }

    void AddRegion(CSmilRegion region) { regions_.push_back(std::move(region)); }
    // index beyond the end appends.
    void InsertRegionAt(size_t index, CSmilRegion region);
    void RemoveRegionAt(size_t index);
    void RemoveAllRegions() { regions_.clear(); }
    // Index of the last region named exactly `name`, or -1.
    int FindRegion(std::string_view name) const;
    // "|" then each name from the last to the first, each followed by "|".
    std::string GetRegionNameList() const;
    // The largest left + width (top + height); a sum beyond 32 bits, only found in damaged
    // files, gives the largest 32-bit value instead of wrapping around.
    uint32_t GetRegionsRight() const;
    uint32_t GetRegionsBottom() const;
    // Regions reaching beyond the new edge end at it. A region that starts at or beyond the
    // edge gets extent 0 and stays where it is.
    void ClipRegionWidths(uint32_t newWidth);
    void ClipRegionHeights(uint32_t newHeight);

    // The serialized object array: count, class header before the first entry, 0x8001
    // before each later one.
    void Store(ArchiveWriter& ar) const;
    void Load(ArchiveReader& ar);

  private:
    std::vector<CSmilRegion> regions_;
};

} // namespace kelvane
