#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "model/node_kind.h"

namespace kelvane {

using NodeId = uint32_t;
inline constexpr NodeId kNoNode = std::numeric_limits<NodeId>::max();

// One node of the presentation: its kind, its label and its data word carry everything it
// knows about itself.
struct PresentationNode {
    NodeKind kind = NodeKind::Script;
    uint32_t data = 0;
    std::string label;
};

// Receives every structural change of a tree, so that a view can stay in step. The calls
// bracket the change like Qt's begin/end row notifications.
class TreeObserver {
  public:
    virtual ~TreeObserver() = default;
    virtual void BeforeInsert(NodeId parent, uint32_t row) = 0; // parent kNoNode: a root
    virtual void AfterInsert(NodeId node) = 0;
    virtual void BeforeRemove(NodeId node) = 0;
    virtual void AfterRemove() = 0;
    virtual void NodeChanged(NodeId node) = 0;
    virtual void ExpandedChanged(NodeId node, bool expanded) = 0;
    virtual void BeforeReset() = 0;
    virtual void AfterReset() = 0;
};

// The ordered presentation tree. Nodes live in a pool addressed by NodeId; ids of removed
// nodes are reused. Every node knows its parent and the ordered list of its children, and
// its row among its siblings is found without walking the sibling list.
//
// The tree normally has exactly one root (the Script node); while it is being rebuilt it may
// be empty.
class PresentationTree {
  public:
    PresentationTree();
    PresentationTree(const PresentationTree&) = delete;
    PresentationTree& operator=(const PresentationTree&) = delete;

    void SetObserver(TreeObserver* observer) { observer_ = observer; }
    TreeObserver* Observer() const { return observer_; }

    // --- Navigation ---
    NodeId Root() const { return root_; }
    bool IsValid(NodeId id) const { return id < slots_.size() && slots_[id].used; }
    NodeId Parent(NodeId id) const { return slot(id).parent; }
    NodeId FirstChild(NodeId id) const;
    NodeId LastChild(NodeId id) const;
    NodeId NextSibling(NodeId id) const;
    NodeId PrevSibling(NodeId id) const;
    bool HasChildren(NodeId id) const { return !slot(id).children.empty(); }
    uint32_t ChildCount(NodeId id) const { return static_cast<uint32_t>(slot(id).children.size()); }
    NodeId Child(NodeId id, uint32_t row) const {
        const auto& c = slot(id).children;
        return row < c.size() ? c[row] : kNoNode;
    }
    // The node's index among its parent's children (0 for a root).
    uint32_t Row(NodeId id) const { return slot(id).row; }
    // Number of ancestors: 0 for the root.
    uint32_t Depth(NodeId id) const;
    size_t NodeCount() const { return count_; }
    bool Empty() const { return root_ == kNoNode; }

    // --- Node data ---
    const PresentationNode& Node(NodeId id) const { return slot(id).node; }
    NodeKind Kind(NodeId id) const { return slot(id).node.kind; }
    const std::string& Label(NodeId id) const { return slot(id).node.label; }
    uint32_t Data(NodeId id) const { return slot(id).node.data; }
    void SetLabel(NodeId id, std::string label);
    void SetData(NodeId id, uint32_t data);
    void SetKind(NodeId id, NodeKind kind);
    bool IsExpanded(NodeId id) const { return slot(id).expanded; }
    void SetExpanded(NodeId id, bool expanded);

    // --- Structure ---
    // Inserts a root. Fails (returns kNoNode) when the tree already has one.
    NodeId InsertRoot(PresentationNode node);
    NodeId AppendChild(NodeId parent, PresentationNode node);
    NodeId InsertAfter(NodeId sibling, PresentationNode node);
    // Inserts at a row of parent's children (row == ChildCount appends).
    NodeId InsertAt(NodeId parent, uint32_t row, PresentationNode node);
    // Removes the node with its whole subtree.
    void Remove(NodeId id);
    // Removes every node.
    void Clear();
    // Reserve room for n nodes (used when loading).
    void Reserve(size_t n);
    // Reserve room for n children of a node (used when loading, where the counts are known).
    void ReserveChildren(NodeId id, uint32_t n) { slot(id).children.reserve(n); }

    // Calls fn for id and each of its descendants, in pre-order, without recursion.
    // The callback receives the node and its depth relative to id (0 for id).
    void ForEachInSubtree(NodeId id, const std::function<void(NodeId, uint32_t)>& fn) const;

  private:
    struct Slot {
        PresentationNode node;
        NodeId parent = kNoNode;
        std::vector<NodeId> children;
        mutable uint32_t row = 0; // hint; checked against the parent's list before use
        bool expanded = false;
        bool used = false;
    };
    const Slot& slot(NodeId id) const { return slots_[id]; }
    Slot& slot(NodeId id) { return slots_[id]; }
    NodeId allocate(PresentationNode node, NodeId parent);
    void renumberFrom(NodeId parent, uint32_t row) const;

    std::vector<Slot> slots_;
    std::vector<NodeId> free_;
    NodeId root_ = kNoNode;
    size_t count_ = 0;
    TreeObserver* observer_ = nullptr;
};

} // namespace kelvane
