// Moving and resizing regions and the player on the layout canvas: the bounds the region and
// player dialogs keep, clamping at the edges, the smallest side, snapping to the grid.
#include <gtest/gtest.h>

#include "model/layout_geometry.h"

namespace kelvane {
namespace {

// Geometry values are left, top, width and height, and a grid of 0 turns snapping off.
struct MoveCase {
    const char* what;
    RegionGeometry start;
    int64_t dx, dy;
    uint32_t grid;
    RegionGeometry expected;
};

// The corner moves by dx and dy, goes to the nearest grid point if there is a grid, and is held
// between 0 and the player size minus the region size. Here the limits are 320 - 100 = 220 and 240
// - 50 = 190. Snapping works on the new corner, not on the distance moved: 10 + 5 = 15 goes to 20,
// and 12 with dx 0 still goes to 10. Clamping has the last word, so 320 - 103 = 217 stays off the
// grid.
TEST(LayoutGeometry, MovesStayInsideThePlayer) {
    // Player 320 x 240 throughout.
    const MoveCase cases[] = {
        {"a plain move", {10, 20, 100, 50}, 5, -3, 0, {15, 17, 100, 50}},
        {"past the left and top edges: at 0, not wrapped",
         {10, 20, 100, 50},
         -50,
         -400,
         0,
         {0, 0, 100, 50}},
        {"past the right and bottom edges", {10, 20, 100, 50}, 1000, 1000, 0, {220, 190, 100, 50}},
        {"exactly to the edge", {10, 20, 100, 50}, 210, 170, 0, {220, 190, 100, 50}},
        {"a region as wide as the player moves only down",
         {0, 0, 320, 10},
         7,
         7,
         0,
         {0, 7, 320, 10}},
        {"a region larger than the player stays at 0",
         {5, 5, 400, 300},
         10,
         10,
         0,
         {0, 0, 400, 300}},
        {"snap: the corner goes to the nearest grid point",
         {10, 20, 100, 50},
         4,
         2,
         10,
         {10, 20, 100, 50}},
        {"snap: half way rounds up", {10, 20, 100, 50}, 5, 6, 10, {20, 30, 100, 50}},
        {"snap by 5 from off-grid values", {12, 13, 30, 30}, 0, 1, 5, {10, 15, 30, 30}},
        {"snap and clamp: the edge wins over the grid",
         {10, 20, 103, 50},
         500,
         0,
         10,
         {217, 20, 103, 50}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The whole geometry is compared, so a move that altered the width or height would fail
        // too.
        EXPECT_EQ(MovedRegion(c.start, c.dx, c.dy, 320, 240, c.grid), c.expected);
    }
}

struct ResizeCase {
    const char* what;
    RegionGeometry start;
    ResizeSides sides;
    int64_t dx, dy;
    uint32_t grid;
    RegionGeometry expected;
};

// A dragged side is held between the player's edge and a point 10 short of the opposite side,
// which stays put. For the top-left corner, the right side is at 110 and the bottom at 70: left
// goes to 10 - 20 = -10 and is held at 0 (width 110), while top goes to 20 + 45 = 65 and is held
// at 60 (height 10). The grid applies to the side, not to the width: 110 + 23 = 133 snaps to 130,
// which gives a width of 120.
TEST(LayoutGeometry, ResizesKeepTheOppositeSideAndTheBounds) {
    // The flags stand for left, top, right and bottom, in that order.
    const ResizeSides right{false, false, true, false}, left{true, false, false, false},
        bottomRight{false, false, true, true}, topLeft{true, true, false, false},
        top{false, true, false, false};
    const ResizeCase cases[] = {
        {"right edge out", {10, 20, 100, 50}, right, 30, 99, 0, {10, 20, 130, 50}},
        {"right edge beyond the player stops at it",
         {10, 20, 100, 50},
         right,
         500,
         0,
         0,
         {10, 20, 310, 50}},
        {"right edge in stops 10 from the left",
         {10, 20, 100, 50},
         right,
         -200,
         0,
         0,
         {10, 20, 10, 50}},
        {"left edge out beyond 0 stops at 0", {10, 20, 100, 50}, left, -50, 0, 0, {0, 20, 110, 50}},
        {"left edge in stops 10 from the right",
         {10, 20, 100, 50},
         left,
         200,
         0,
         0,
         {100, 20, 10, 50}},
        {"corner: both sides at once",
         {10, 20, 100, 50},
         bottomRight,
         20,
         30,
         0,
         {10, 20, 120, 80}},
        {"corner beyond the bottom",
         {10, 20, 100, 50},
         bottomRight,
         0,
         1000,
         0,
         {10, 20, 100, 220}},
        {"top-left corner in both directions",
         {10, 20, 100, 50},
         topLeft,
         -20,
         45,
         0,
         {0, 60, 110, 10}},
        {"top edge moves only the top", {10, 20, 100, 50}, top, 99, -5, 0, {10, 15, 100, 55}},
        {"snap the moved edge to the grid", {10, 20, 100, 50}, right, 23, 0, 10, {10, 20, 120, 50}},
        {"snap the left edge", {12, 20, 100, 50}, left, 1, 0, 5, {15, 20, 97, 50}},
        {"a region smaller than 10 grows to it when resized",
         {10, 20, 4, 4},
         right,
         -1,
         0,
         0,
         {10, 20, 10, 4}},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ResizedRegion(c.start, c.sides, c.dx, c.dy, 320, 240, c.grid), c.expected);
    }
    // A player narrower than 10 bounds the smallest side instead.
    EXPECT_EQ(ResizedRegion({0, 0, 6, 6}, right, -5, 0, 6, 6), (RegionGeometry{0, 0, 6, 6}));
}

// The dragged size is held between 10 x 10 and 1024 x 768, but a player that starts out larger has
// its own starting size as the upper limit.
TEST(LayoutGeometry, PlayerCornerKeepsTheDialogsRange) {
    EXPECT_EQ(ResizedPlayer({320, 240}, 10, -40), (PlayerSize{330, 200}));
    EXPECT_EQ(ResizedPlayer({320, 240}, -1000, -1000), (PlayerSize{10, 10}));
    EXPECT_EQ(ResizedPlayer({320, 240}, 5000, 5000), (PlayerSize{1024, 768}));
    // A larger player from a file made elsewhere keeps its size up to where it was.
    EXPECT_EQ(ResizedPlayer({1920, 1080}, 10, 10), (PlayerSize{1920, 1080}));
    EXPECT_EQ(ResizedPlayer({1920, 1080}, -20, -30), (PlayerSize{1900, 1050}));
    // With a grid the new size is snapped: 323 goes to 320 and 247 to 250.
    EXPECT_EQ(ResizedPlayer({320, 240}, 3, 7, 10), (PlayerSize{320, 250}));
}

} // namespace
} // namespace kelvane
