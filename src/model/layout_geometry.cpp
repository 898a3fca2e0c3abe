/*
 * Computes where a region or the player ends up after its position or sides move by an offset, and
 * whether a scaled picture stays within its limit. Coordinates are widened to int64_t, snapped to
 * the grid, clamped, and narrowed to uint32_t last, so a negative intermediate value cannot wrap.
 * Clamping comes after snapping, so a bound wins over the grid. No state is kept: results depend
 * on the arguments alone.
 */
#include "model/layout_geometry.h"

#include <algorithm>

namespace kelvane {

namespace {

int64_t Snap(int64_t v, uint32_t grid) {
    if (grid == 0)
        return v;
    const int64_t g = grid;
    // Rounds towards minus infinity, which plain division does not do below zero: -7 on a grid of
    // 10 gives down = -10, a remainder of 3, and so -10.
    const int64_t down = (v >= 0 ? v / g : -((-v + g - 1) / g)) * g;
    // A tie goes up: with grid 10, 25 becomes 30. Rounding the half up matters for odd grids: with
    // 5 the threshold is 3, so 12 becomes 10 and 13 becomes 15.
    return v - down >= (g + 1) / 2 ? down + g : down;
}

uint32_t ClampU32(int64_t v, int64_t lo, int64_t hi) {
    // std::clamp is undefined when hi is below lo. MovedRegion passes a negative hi for a region
    // larger than the player, which ends at 0 here.
    if (hi < lo)
        hi = lo;
    return static_cast<uint32_t>(std::clamp(v, lo, hi));
}

// One axis of a resize: the start and end of the span after the given ends moved by d.
void ResizeAxis(uint32_t start, uint32_t extent, bool moveStart, bool moveEnd, int64_t d,
                uint32_t limit, uint32_t grid, uint32_t& outStart, uint32_t& outExtent) {
    const int64_t a = start;
    const int64_t b = int64_t{start} + extent;
    // The bounds below stay ordered for std::clamp: the start's upper bound is raised to 0, and
    // the end's lower bound is capped at limit. A span from 20 to 50 whose start moves by 28 stops
    // at 40, leaving 10.
    const int64_t minSide = std::min<int64_t>(kMinRegionSide, limit);
    int64_t na = a, nb = b;
    if (moveStart)
        na = std::clamp<int64_t>(Snap(a + d, grid), 0, std::max<int64_t>(0, b - minSide));
    if (moveEnd)
        nb = std::clamp<int64_t>(Snap(b + d, grid), std::min<int64_t>(a + minSide, limit),
                                 std::max<int64_t>(limit, a));
    outStart = static_cast<uint32_t>(na);
    // A start beyond limit can leave the end before it; the extent is then 0 instead of wrapping.
    outExtent = static_cast<uint32_t>(std::max<int64_t>(0, nb - na));
}

} // namespace

RegionGeometry GeometryOf(const CSmilRegion& r) {
    return {r.left, r.top, r.width, r.height};
}

RegionGeometry MovedRegion(const RegionGeometry& start, int64_t dx, int64_t dy,
                           uint32_t playerWidth, uint32_t playerHeight, uint32_t grid) {
    RegionGeometry g = start;
    const int64_t maxLeft = int64_t{playerWidth} - start.width;
    const int64_t maxTop = int64_t{playerHeight} - start.height;
    // Player 100, width 75, left 23, dx 4 and grid 10: 27 snaps to 30, then is clamped to 25, off
    // the grid.
    g.left = ClampU32(Snap(int64_t{start.left} + dx, grid), 0, maxLeft);
    g.top = ClampU32(Snap(int64_t{start.top} + dy, grid), 0, maxTop);
    return g;
}

RegionGeometry ResizedRegion(const RegionGeometry& start, ResizeSides sides, int64_t dx, int64_t dy,
                             uint32_t playerWidth, uint32_t playerHeight, uint32_t grid) {
    RegionGeometry g = start;
    if (sides.left || sides.right)
        ResizeAxis(start.left, start.width, sides.left, sides.right, dx, playerWidth, grid, g.left,
                   g.width);
    if (sides.top || sides.bottom)
        ResizeAxis(start.top, start.height, sides.top, sides.bottom, dy, playerHeight, grid, g.top,
                   g.height);
    return g;
}

PlayerSize ResizedPlayer(PlayerSize start, int64_t dx, int64_t dy, uint32_t grid) {
    // A start of 1600 moved by -10 gives 1590, not 1024.
    const int64_t maxW = std::max<int64_t>(kMaxPlayerDialogWidth, start.width);
    const int64_t maxH = std::max<int64_t>(kMaxPlayerDialogHeight, start.height);
    PlayerSize s;
    s.width = ClampU32(Snap(int64_t{start.width} + dx, grid), kMinPlayerSide, maxW);
    s.height = ClampU32(Snap(int64_t{start.height} + dy, grid), kMinPlayerSide, maxH);
    return s;
}

std::string LayoutPictureSizeError(const PlayerAttributes& player, uint64_t scale) {
    if (player.width == 0 || player.height == 0)
        return "the player has no size (width " + std::to_string(player.width) + ", height " +
               std::to_string(player.height) + "); set it in the player dialog first";
    if (scale == 0)
        return "the scale must be a whole number from 1 up";
    const uint64_t limit = kMaxLayoutPictureSide;
    // Dividing the limit avoids overflow from multiplying by a huge scale, and needs the zero
    // check above. At scale 3 the largest side is 5461 (16383 pixels); 5462 is refused.
    if (player.width > limit / scale || player.height > limit / scale)
        return "a picture of " + std::to_string(player.width) + " x " +
               std::to_string(player.height) + " pixels at scale " + std::to_string(scale) +
               " is larger than " + std::to_string(limit) + " pixels on a side";
    return {};
}

} // namespace kelvane
