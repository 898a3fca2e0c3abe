#include "model/timeline.h"

#include <algorithm>

#include "model/labels.h"
#include "model/tree_ops.h"

namespace kelvane {

namespace {

bool Known(int64_t t) {
    return t != kUnknownTime;
}

// How a node on the walk's stack times its children.
enum class Role : uint8_t {
    Walk,     // not timed: outside the Body, or left out by the script
    Sequence, // the Body and Sequence nodes: one after another
    Parallel, // all at once
    Anchor,   // in the anchor's place in its parent
};

struct Frame {
    NodeId node;
    uint32_t next, count;
    Role role;
    size_t slot = 0;         // the container's entry in the list of timed nodes
    int64_t begin = 0;       // a group's begin; for an anchor, where it stands
    int64_t cursor = 0;      // a sequence: when its next child begins
    int64_t maxEnd = 0;      // a parallel group or an anchor: the latest known end
    int64_t firstBegin = 0;  // an anchor: the begin of its first timed child
    bool any = false;        // a child with a span was seen
    bool unknownEnd = false; // a child's end is unknown
    size_t context = 0;      // an anchor: the stack entry of the group it stands in
};

} // namespace

int64_t ClipLength(NodeKind kind, uint32_t data) {
    if (IsTimedClip(kind))
        return data == UINT32_MAX ? 0 : int64_t{data};
    const uint32_t begin = ClipBeginMs(data), end = ClipEndMs(data);
    if (end == 0)
        return kUnknownTime;
    return end > begin ? int64_t{end} - begin : 0;
}

PresentationTimeline PresentationTimeline::Compute(const PresentationTree& tree) {
    PresentationTimeline t;
    if (tree.Empty())
        return t;
    const NodeId body = GetBodyNode(tree);
    std::vector<Frame> stack;
    stack.reserve(64);
    t.nodes_.reserve(tree.NodeCount());
    uint32_t index = 0;
    NodeId maxId = 0;

    auto startIn = [&](size_t context) {
        const Frame& c = stack[context];
        return c.role == Role::Sequence ? c.cursor : c.begin;
    };
    // A child of the frame at f got its span.
    auto report = [&](size_t f, TimeSpan span) {
        while (true) {
            Frame& p = stack[f];
            switch (p.role) {
            case Role::Walk:
                return;
            case Role::Sequence:
                p.cursor = span.end;
                p.any = true;
                return;
            case Role::Parallel:
            case Role::Anchor:
                if (p.role == Role::Anchor && !p.any)
                    p.firstBegin = span.begin;
                p.any = true;
                if (Known(span.end))
                    p.maxEnd = std::max(p.maxEnd, span.end);
                else
                    p.unknownEnd = true;
                if (p.role == Role::Parallel)
                    return;
                // The anchor's children stand in its place: the group it stands in hears of
                // them at once, so that its next child begins after them.
                f = p.context;
                break;
            }
        }
    };
    auto addTimed = [&](NodeId n, uint32_t depth, TimeSpan span) {
        t.nodes_.push_back({n, index, depth, span});
        maxId = std::max(maxId, n);
        return t.nodes_.size() - 1;
    };
    // Enters node n, a child of the frame at parent (or the root when parent is npos).
    auto enter = [&](NodeId n, size_t parent) {
        const uint32_t depth = static_cast<uint32_t>(stack.size());
        const uint32_t count = tree.ChildCount(n);
        Frame frame{n, 0, count, Role::Walk};
        const bool timed = parent != SIZE_MAX && stack[parent].role != Role::Walk;
        if (n == body && !timed) {
            if (count != 0) {
                frame.role = Role::Sequence;
                frame.slot = addTimed(n, depth, {0, 0});
            }
        } else if (timed) {
            const size_t context =
                stack[parent].role == Role::Anchor ? stack[parent].context : parent;
            const int64_t start = startIn(context);
            const NodeKind kind = tree.Kind(n);
            if (IsClip(kind)) {
                const int64_t length = ClipLength(kind, tree.Data(n));
                const TimeSpan span{start,
                                    Known(start) && Known(length) ? start + length : kUnknownTime};
                addTimed(n, depth, span);
                report(parent, span);
            } else if (IsContainer(kind) && count != 0) {
                frame.role = kind == NodeKind::Sequence   ? Role::Sequence
                             : kind == NodeKind::Parallel ? Role::Parallel
                                                          : Role::Anchor;
                frame.slot = addTimed(n, depth, {});
                frame.begin = frame.cursor = frame.maxEnd = start;
                frame.context = context;
            }
        }
        ++index;
        if (count != 0)
            stack.push_back(frame);
    };
    auto leave = [&](const Frame& f) {
        if (f.role == Role::Walk)
            return TimeSpan{};
        TimeSpan span;
        if (f.role == Role::Sequence) {
            span = {f.begin, f.cursor};
        } else if (f.role == Role::Parallel) {
            span = {f.begin, Known(f.begin) && !f.unknownEnd ? f.maxEnd : kUnknownTime};
        } else if (!f.any) {
            span = {f.begin, f.begin};
        } else {
            span = {f.firstBegin, f.unknownEnd ? kUnknownTime : f.maxEnd};
        }
        t.nodes_[f.slot].span = span;
        return span;
    };

    enter(tree.Root(), SIZE_MAX);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.count) {
            const Frame done = f;
            stack.pop_back();
            const TimeSpan span = leave(done);
            if (done.role != Role::Walk && !stack.empty())
                report(stack.size() - 1, span);
            continue;
        }
        const NodeId child = tree.Child(f.node, f.next++);
        enter(child, stack.size() - 1); // may move the stack: f is not used after this
    }

    if (!t.nodes_.empty() && t.nodes_.front().node == body)
        t.length_ = t.nodes_.front().span.end;
    t.byId_.assign(t.nodes_.empty() ? 0 : size_t{maxId} + 1, 0);
    for (size_t i = 0; i < t.nodes_.size(); ++i)
        t.byId_[t.nodes_[i].node] = static_cast<uint32_t>(i + 1);
    return t;
}

const TimeSpan* PresentationTimeline::SpanOf(NodeId node) const {
    if (node >= byId_.size() || byId_[node] == 0)
        return nullptr;
    return &nodes_[byId_[node] - 1].span;
}

std::string FormatLength(int64_t ms) {
    if (!Known(ms))
        return "unknown";
    const int64_t minutes = ms / 60000;
    const int64_t seconds = ms / 1000 % 60;
    std::string s = std::to_string(minutes) + ":";
    if (seconds < 10)
        s += '0';
    s += std::to_string(seconds) + "." + std::to_string(ms / 100 % 10);
    return s;
}

std::string FormatSeconds(int64_t ms) {
    if (!Known(ms))
        return "?";
    return std::to_string(ms / 1000) + "." + std::to_string(ms / 100 % 10);
}

} // namespace kelvane
