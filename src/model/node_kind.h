#pragma once
#include <cstdint>

namespace kelvane {

// The kind of a presentation node. The value is stored in document files and is also the
// index of the node's picture in the node picture strip.
enum class NodeKind : int32_t {
    Script = 0,
    Header = 1,
    Body = 2,
    RootLayout = 3,
    Region = 4,
    Sequence = 5,
    Parallel = 6,
    Area = 7,
    Anchor = 8,
    RealText = 9,
    RealPix = 10,
    RealMedia = 11,
    RealAudio = 12,
    Flash = 13,
    Image = 14,
    Text = 15,
};

constexpr int kNodeKindCount = 16;

constexpr bool IsLayoutNode(NodeKind k) {
    return k == NodeKind::RootLayout || k == NodeKind::Region;
}
constexpr bool IsContainer(NodeKind k) {
    return k == NodeKind::Sequence || k == NodeKind::Parallel || k == NodeKind::Anchor;
}
constexpr bool IsClip(NodeKind k) {
    return static_cast<int32_t>(k) >= 9 && static_cast<int32_t>(k) <= 15;
}
constexpr bool IsStreamClip(NodeKind k) {
    return static_cast<int32_t>(k) >= 9 && static_cast<int32_t>(k) <= 13;
}
constexpr bool IsTimedClip(NodeKind k) {
    return k == NodeKind::Image || k == NodeKind::Text;
}

// The fixed label shown for the structural kinds ("Script", "Header", ...); empty for kinds
// whose label carries data (regions, clips) and for values outside 0..15.
const char* FixedLabel(NodeKind k);

} // namespace kelvane
