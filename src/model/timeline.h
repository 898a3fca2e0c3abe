#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model/presentation_tree.h"

namespace kelvane {

// A time in milliseconds from the start of the presentation, or unknown.
inline constexpr int64_t kUnknownTime = -1;

// When a node plays: begin and end in ms, each possibly unknown.
struct TimeSpan {
    int64_t begin = kUnknownTime;
    int64_t end = kUnknownTime;
    bool operator==(const TimeSpan&) const = default;
};

// A node that has a span, with its pre-order index (the Script root is 0).
struct TimedNode {
    NodeId node = kNoNode;
    uint32_t index = 0;
    uint32_t depth = 0; // below the root
    TimeSpan span;
};

// When every node of the Body plays, as the script expresses it. The Body begins at 0 and
// plays its children as a sequence; a Sequence plays its children one after another and a
// Parallel group all at once; an Anchor is no time container: its children stand in its
// place in its parent, and its own span runs from their earliest begin to their latest end.
// An image or text clip lasts its duration, a stream clip its clip-end − clip-begin (0 when
// the end is not after the begin); a stream clip without an end lasts as long as its media,
// which is unknown here, and what follows it in a sequence begins at an unknown time.
// Empty containers, nodes the script leaves out and everything outside the Body have no
// span; a container whose children all lack one spans zero length where it stands.
class PresentationTimeline {
  public:
    // Computes every span without recursion; the tree may be any depth.
    static PresentationTimeline Compute(const PresentationTree& tree);

    // The nodes with a span, in pre-order.
    const std::vector<TimedNode>& Nodes() const { return nodes_; }
    // The span of a node, or nullptr when it has none.
    const TimeSpan* SpanOf(NodeId node) const;
    // The end of the Body: 0 without a span, kUnknownTime when unknown.
    int64_t Length() const { return length_; }

  private:
    std::vector<TimedNode> nodes_;
    std::vector<uint32_t> byId_; // NodeId -> position in nodes_ + 1, 0 for none
    int64_t length_ = 0;
};

// The length of a stream clip, an image or a text clip from its data word; kUnknownTime for
// a stream clip without an end.
int64_t ClipLength(NodeKind kind, uint32_t data);

// "2:35.5" (minutes, seconds and tenths) or "unknown".
std::string FormatLength(int64_t ms);
// Seconds with one decimal ("155.5"), or "?" when unknown.
std::string FormatSeconds(int64_t ms);

} // namespace kelvane
