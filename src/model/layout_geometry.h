#pragma once
#include <cstdint>
#include <string>

#include "model/region.h"

namespace kelvane {

// A region's position and size in player pixels.
struct RegionGeometry {
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const RegionGeometry&) const = default;
};

RegionGeometry GeometryOf(const CSmilRegion& r);

// Which sides of a region a resize moves.
struct ResizeSides {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
};

// The smallest side a resize on the layout canvas leaves, as the region dialog's spinners
// allow once a position was changed; a player narrower than that bounds it instead.
inline constexpr uint32_t kMinRegionSide = 10;

// The region moved by (dx, dy) player pixels and kept inside the player: the position is
// clamped to 0 .. player extent - size (0 when the region is larger than the player), never
// wrapped; the size stays. With grid > 0 the new top-left corner snaps to the nearest
// multiple of grid before it is clamped.
RegionGeometry MovedRegion(const RegionGeometry& start, int64_t dx, int64_t dy,
                           uint32_t playerWidth, uint32_t playerHeight, uint32_t grid = 0);

// The region with the given sides moved by (dx, dy): every moved side stays inside the player
// and at least kMinRegionSide (or the player's extent, when smaller) from the opposite side,
// which does not move. With grid > 0 a moved side snaps to the nearest multiple of grid
// before it is clamped.
RegionGeometry ResizedRegion(const RegionGeometry& start, ResizeSides sides, int64_t dx, int64_t dy,
                             uint32_t playerWidth, uint32_t playerHeight, uint32_t grid = 0);

// The player size after its bottom-right corner moved by (dx, dy): each side from 10 up to
// the player dialog's largest (1024 wide, 768 high) or the side's starting value when that
// is larger, so that a player of a file made elsewhere is not cut by a small drag.
struct PlayerSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const PlayerSize&) const = default;
};
inline constexpr uint32_t kMinPlayerSide = 10;
inline constexpr uint32_t kMaxPlayerDialogWidth = 1024;
inline constexpr uint32_t kMaxPlayerDialogHeight = 768;
PlayerSize ResizedPlayer(PlayerSize start, int64_t dx, int64_t dy, uint32_t grid = 0);

// The largest side of a layout picture, in pixels.
inline constexpr uint64_t kMaxLayoutPictureSide = 16384;

// Why a picture of the player at this scale cannot be made ("" when it can): a player of
// width or height 0, or a side beyond kMaxLayoutPictureSide after scaling.
std::string LayoutPictureSizeError(const PlayerAttributes& player, uint64_t scale);

} // namespace kelvane
