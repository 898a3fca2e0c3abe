#pragma once
#include <cstdint>
#include <vector>

#include "model/presentation_tree.h"

namespace kelvane {

// How many rows the tree shows below each node, kept beside the tree so that a view can find
// the Nth shown row, or the row of a node, by descending from the root instead of laying out
// every row.
//
// A node's count is the number of rows its subtree shows when the node itself is shown: 1
// for the node, plus the counts of its children while its expanded flag is set. The
// expanded state is the tree's own flag. Each change is brought in by one call naming what
// changed; the counts of the ancestors follow in O(depth), stopping at the first collapsed
// ancestor, whose own count does not change. Nothing here recurses, whatever the depth.
class ShownRows {
  public:
    explicit ShownRows(const PresentationTree& tree) : tree_(tree) {}

    // Counts everything again (after a reset, a load, or a batch of expanded flags).
    void Rebuild();
    // The node has come into the tree, with whatever subtree it holds.
    void SubtreeInserted(NodeId node);
    // A subtree that showed `rows` rows (SubtreeRows before it went) has left parent.
    void SubtreeRemoved(NodeId parent, uint32_t rows);
    // The node, with its subtree, has moved from oldParent to its parent now.
    void SubtreeMoved(NodeId oldParent, NodeId node);
    // The node's expanded flag changed.
    void ExpandedChanged(NodeId node);

    // Rows shown by the node's subtree; 0 for a node the counts do not know.
    uint32_t SubtreeRows(NodeId node) const {
        return node < counts_.size() && tree_.IsValid(node) ? counts_[node] : 0;
    }
    // Rows the whole tree shows.
    uint32_t Total() const { return tree_.Empty() ? 0 : SubtreeRows(tree_.Root()); }
    // The node shown at a row (0 is the root), or kNoNode past the end. When path is given it
    // receives the node's ancestors from the root down, and the node last.
    NodeId NodeAt(uint32_t row, std::vector<NodeId>* path = nullptr) const;
    // The row a node is shown at, or -1 while a collapsed ancestor hides it.
    int64_t RowOf(NodeId node) const;
    // Whether every ancestor of the node is expanded.
    bool IsShown(NodeId node) const;

  private:
    uint32_t OwnCount(NodeId node) const;
    void AddAlongAncestors(NodeId from, int64_t delta);
    void EnsureSize(NodeId node);

    const PresentationTree& tree_;
    std::vector<uint32_t> counts_;
};

} // namespace kelvane
