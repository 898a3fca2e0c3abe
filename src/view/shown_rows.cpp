/*
 * Maintains row counts in a vector indexed by node id and answers row lookups from them. A change
 * recomputes or reuses the count of one node and pushes the difference up through
 * AddAlongAncestors. Lookups walk down subtracting counts, or up adding them. The tree must
 * already hold a change when it is reported here, because the methods read its present parents,
 * children and flags.
 */
#include "view/shown_rows.h"

namespace kelvane {

void ShownRows::EnsureSize(NodeId node) {
    if (node >= counts_.size())
        counts_.resize(static_cast<size_t>(node) + 1, 0);
}

uint32_t ShownRows::OwnCount(NodeId node) const {
    uint64_t n = 1;
    if (tree_.IsExpanded(node)) {
        const uint32_t children = tree_.ChildCount(node);
        for (uint32_t i = 0; i < children; ++i)
            n += counts_[tree_.Child(node, i)];
    }
    return static_cast<uint32_t>(n);
}

void ShownRows::AddAlongAncestors(NodeId from, int64_t delta) {
    for (NodeId a = from; a != kNoNode && delta != 0; a = tree_.Parent(a)) {
        // With a 3-row subtree added under expanded A, itself under collapsed B, A grows by 3 and
        // B stays at 1.
        if (!tree_.IsExpanded(a))
            break; // a collapsed node shows one row whatever its children hold
        counts_[a] = static_cast<uint32_t>(static_cast<int64_t>(counts_[a]) + delta);
    }
}

void ShownRows::Rebuild() {
    counts_.clear();
    if (tree_.Empty())
        return;
    SubtreeInserted(tree_.Root());
}

void ShownRows::SubtreeInserted(NodeId node) {
    if (!tree_.IsValid(node))
        return;
    // Post-order without recursion: a node is counted once all its children are.
    struct Frame {
        NodeId node;
        uint32_t next;
    };
    std::vector<Frame> stack{{node, 0}};
    EnsureSize(node);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < tree_.ChildCount(f.node)) {
            // push_back may move the stack's storage and leave f dangling, so f.next is advanced
            // first and f is not used after the push.
            const NodeId child = tree_.Child(f.node, f.next++);
            EnsureSize(child);
            stack.push_back({child, 0});
            continue;
        }
        counts_[f.node] = OwnCount(f.node);
        stack.pop_back();
    }
    // The whole count is added, so the ancestors must not include this node yet.
    AddAlongAncestors(tree_.Parent(node), counts_[node]);
}

void ShownRows::SubtreeRemoved(NodeId parent, uint32_t rows) {
    if (parent == kNoNode || !tree_.IsValid(parent))
        return;
    AddAlongAncestors(parent, -static_cast<int64_t>(rows));
}

void ShownRows::SubtreeMoved(NodeId oldParent, NodeId node) {
    if (!tree_.IsValid(node) || node >= counts_.size())
        return;
    // Moving leaves the subtree's own count alone, so the same number leaves the old chain and
    // joins the new one.
    SubtreeRemoved(oldParent, counts_[node]);
    AddAlongAncestors(tree_.Parent(node), counts_[node]);
}

void ShownRows::ExpandedChanged(NodeId node) {
    if (!tree_.IsValid(node) || node >= counts_.size())
        return;
    const uint32_t before = counts_[node];
    // Collapsing a node whose children count 1 and 3 takes it from 5 to 1, and -4 goes to the
    // ancestors.
    counts_[node] = OwnCount(node);
    AddAlongAncestors(tree_.Parent(node),
                      static_cast<int64_t>(counts_[node]) - static_cast<int64_t>(before));
}

NodeId ShownRows::NodeAt(uint32_t row, std::vector<NodeId>* path) const {
    if (path)
        path->clear();
    if (row >= Total())
        return kNoNode;
    NodeId n = tree_.Root();
    for (;;) {
        if (path)
            path->push_back(n);
        if (row == 0)
            return n;
        // Row 4 under a root with children counting 3 and 2: the root takes one, leaving 3; the
        // first child is skipped, leaving 0; the second child is the answer.
        --row; // the node's own row
        const uint32_t children = tree_.ChildCount(n);
        NodeId next = kNoNode;
        for (uint32_t i = 0; i < children; ++i) {
            const NodeId c = tree_.Child(n, i);
            if (row < counts_[c]) {
                next = c;
                break;
            }
            row -= counts_[c];
        }
        if (next == kNoNode)
            return kNoNode; // counts out of step with the tree: show nothing rather than guess
        n = next;
    }
}

int64_t ShownRows::RowOf(NodeId node) const {
    if (!tree_.IsValid(node) || node >= counts_.size())
        return -1;
    int64_t row = 0;
    // The reverse of NodeAt: each level adds one row for the parent and the counts of the siblings
    // before c.
    for (NodeId c = node, p = tree_.Parent(node); p != kNoNode; c = p, p = tree_.Parent(p)) {
        if (!tree_.IsExpanded(p))
            return -1;
        row += 1;
        const uint32_t r = tree_.Row(c);
        for (uint32_t i = 0; i < r; ++i)
            row += counts_[tree_.Child(p, i)];
    }
    return row;
}

bool ShownRows::IsShown(NodeId node) const {
    if (!tree_.IsValid(node))
        return false;
    for (NodeId p = tree_.Parent(node); p != kNoNode; p = tree_.Parent(p))
        if (!tree_.IsExpanded(p))
            return false;
    return true;
}

} // namespace kelvane
