#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/node_kind.h"
#include "model/prefault.h"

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

// Receives every change of a tree, so that a view can stay in step. The calls bracket the
// change like Qt's begin/end row notifications. Every notice has an empty default, so an
// observer overrides only what it shows.
class TreeObserver {
  public:
    virtual ~TreeObserver() = default;
    // A node (with whatever subtree it already holds) goes in at row of parent; parent
    // kNoNode: a root.
    virtual void BeforeInsert(NodeId /*parent*/, uint32_t /*row*/) {}
    virtual void AfterInsert(NodeId /*node*/) {}
    // The node leaves the tree with its whole subtree.
    virtual void BeforeRemove(NodeId /*node*/) {}
    virtual void AfterRemove() {}
    // The node with its subtree goes to row newRow of newParent (its row once moved).
    virtual void BeforeMove(NodeId /*node*/, NodeId /*newParent*/, uint32_t /*newRow*/) {}
    virtual void AfterMove(NodeId /*node*/) {}
    // Kind, label or data word of the node changed.
    virtual void NodeChanged(NodeId /*node*/) {}
    virtual void ExpandedChanged(NodeId /*node*/, bool /*expanded*/) {}
    // Everything may have changed (cleared, loaded, swapped): ids seen before mean nothing.
    virtual void BeforeReset() {}
    virtual void AfterReset() {}
};

// The ordered presentation tree. Nodes live in a pool addressed by NodeId; an id is never
// given to another node until the tree is cleared, so an id held by an undo step or a view
// names the same node for as long as the document is open. Every node knows its parent and
// the ordered list of its children, and its row among its siblings is found without walking
// the sibling list.
//
// The representation is compact, so that a million nodes cost a few dozen bytes each and no
// memory block of their own: a node's slot is a fixed-size record, its label lies in a label
// store of large blocks, and the lists of children lie one after another in one shared array.
// A label or a list given up (a new label, a list that outgrew its room, a purged subtree)
// leaves a gap; once the gaps hold more than what is in use, the store is packed again.
// A label returned by Label() therefore stays valid only until the tree next changes.
//
// A subtree may be detached: it leaves the tree (observers hear of a removal) but keeps its
// ids, shape and data, so that attaching it again restores it exactly and at the cost of one
// row. An undo step that deleted a subtree holds it this way, once. Purge frees a detached
// subtree for good.
//
// The tree normally has exactly one root (the Script node); while it is being rebuilt it may
// be empty.
class PresentationTree {
  public:
    PresentationTree();
    PresentationTree(const PresentationTree&) = delete;
    PresentationTree& operator=(const PresentationTree&) = delete;

    // Any number of observers; each hears of every change in the order they were added.
    void AddObserver(TreeObserver* observer);
    void RemoveObserver(TreeObserver* observer);
    bool HasObserver(const TreeObserver* observer) const;
    // While muted (nesting), no notices go out; Unmute of the outermost sends one reset.
    void MuteNotices();
    void UnmuteNotices();

    // --- Navigation ---
    NodeId Root() const { return root_; }
    // The node is in the tree (not detached, not purged).
    bool IsValid(NodeId id) const {
        return id < slots_.size() && slots_[id].state == State::Attached;
    }
    // The node is the top of a detached subtree or lies inside one.
    bool IsDetached(NodeId id) const {
        return id < slots_.size() && slots_[id].state == State::Detached;
    }
    NodeId Parent(NodeId id) const { return slot(id).parent; }
    NodeId FirstChild(NodeId id) const;
    NodeId LastChild(NodeId id) const;
    NodeId NextSibling(NodeId id) const;
    NodeId PrevSibling(NodeId id) const;
    bool HasChildren(NodeId id) const { return slot(id).childCount != 0; }
    uint32_t ChildCount(NodeId id) const { return slot(id).childCount; }
    NodeId Child(NodeId id, uint32_t row) const {
        const Slot& s = slot(id);
        return row < s.childCount ? kids_[s.firstChild + row] : kNoNode;
    }
    // The node's index among its parent's children (0 for a root).
    uint32_t Row(NodeId id) const { return slot(id).row; }
    // Number of ancestors: 0 for the root.
    uint32_t Depth(NodeId id) const;
    size_t NodeCount() const { return count_; }
    bool Empty() const { return root_ == kNoNode; }

    // --- Node data ---
    // A copy of the node's kind, label and data word.
    PresentationNode Node(NodeId id) const { return {Kind(id), Data(id), std::string(Label(id))}; }
    NodeKind Kind(NodeId id) const { return slot(id).kind; }
    // Valid until the tree next changes (see above).
    std::string_view Label(NodeId id) const {
        const Slot& s = slot(id);
        return {s.label, s.labelSize};
    }
    uint32_t Data(NodeId id) const { return slot(id).data; }
    void SetLabel(NodeId id, std::string_view label);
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
    // Removes the node with its whole subtree and frees it (Detach, then Purge).
    void Remove(NodeId id);
    // Takes the node with its subtree out of the tree, keeping ids and data. The root
    // cannot be detached. Returns false (nothing changed) for a node not in the tree.
    bool Detach(NodeId id);
    // Puts a detached subtree back at row of parent (row == ChildCount appends). Returns
    // false (nothing changed) when id is not the top of a detached subtree or parent is not
    // in the tree.
    bool Attach(NodeId id, NodeId parent, uint32_t row);
    // Frees a detached subtree: its ids are never used again.
    void Purge(NodeId id);
    // A new node that belongs to no tree yet (detached), and a child appended to such a
    // node; observers hear nothing until the subtree is attached.
    NodeId CreateDetached(PresentationNode node);
    NodeId AppendDetachedChild(NodeId detachedParent, PresentationNode node);
    // Moves the node with its subtree to row newRow of newParent (the row it has once moved;
    // within the same parent the rows are counted without the node). No copy is made: the
    // cost is the node's depth plus the two sibling lists. Returns false (nothing changed)
    // for the root, a node or parent not in the tree, a parent inside the node's own
    // subtree, a row beyond the end, or a move to where the node already is.
    bool Move(NodeId id, NodeId newParent, uint32_t newRow);
    // Removes every node; ids start again from 0 (a new document), and the generation
    // changes, so that steps held from before know their ids are gone.
    void Clear();
    // Exchanges the whole contents (nodes, ids, root) with other; observers of this tree
    // hear one reset, other's observers are left alone. Both generations change.
    void Swap(PresentationTree& other);
    // Changes whenever ids are given anew (Clear, Swap).
    uint64_t Generation() const { return generation_; }
    // Reserve room for n nodes (used when loading).
    void Reserve(size_t n);
    // Reserves room for `nodes` more nodes and `labelBytes` more label bytes and returns what
    // makes the first `ahead` nodes' share of that room ready (Prefault) while the caller
    // fills it; it is to be dropped before the tree changes in any other way. `paced`: the
    // caller tells it the nodes added so far (Prefault::Reached), and the room is made ready
    // just ahead of them.
    std::unique_ptr<Prefault> ReserveAhead(size_t nodes, size_t labelBytes, size_t ahead,
                                           bool paced = false);

    // Builds a whole tree from its nodes in pre-order (a node, its subtree, then its next
    // sibling), each given with its depth, at the cost of one slot and one label copy a node:
    // the lists of children are written once each, when the builder leaves them. The tree
    // must be empty; observers hear nothing of the single nodes (loaders mute the tree and
    // send one reset). The tree is whole again once Finish has run (the destructor runs it,
    // so a load that fails half-way leaves a consistent tree of the nodes added so far).
    class Builder {
      public:
        // Reserves room for about `nodes` nodes and `labelBytes` bytes of labels.
        Builder(PresentationTree& tree, size_t nodes, size_t labelBytes);
        ~Builder();
        Builder(const Builder&) = delete;
        Builder& operator=(const Builder&) = delete;
        // Adds a node at `depth`: 0 for the root (the first node only), otherwise at most one
        // deeper than the previous node; it becomes the last child of the previous node at
        // depth - 1. Returns kNoNode (nothing added) for any other depth.
        NodeId Add(uint32_t depth, NodeKind kind, uint32_t data, std::string_view label,
                   bool expanded) {
            return AddJoined(depth, kind, data, label, {}, {}, expanded);
        }
        // The same, the label being first, middle and last one after another: a loader
        // that finds a label in pieces has them copied once, straight into the label store.
        NodeId AddJoined(uint32_t depth, NodeKind kind, uint32_t data, std::string_view first,
                         std::string_view middle, std::string_view last, bool expanded);
        // The depth of the last node added plus one (0 before the root).
        uint32_t Depth() const { return static_cast<uint32_t>(path_.size()); }
        void Finish();

      private:
        // A node on the path from the root to the last node added, and where its children
        // begin in pending_.
        struct Open {
            NodeId node;
            size_t start;
        };
        void close();
        // The prefault hears how far the build got every `reportEvery_` nodes: a few hundred
        // times in all, at most every 4096 nodes.
        static constexpr size_t kReports = 256;
        static constexpr size_t kMaxReportEvery = 4096;
        PresentationTree& tree_;
        std::vector<Open> path_;             // the last node added at each depth
        std::vector<NodeId> pending_;        // children of the nodes on the path, not yet written
        std::unique_ptr<Prefault> prefault_; // the reserved room, made ready ahead of the loader
        size_t reportEvery_;
        size_t untilReport_ = 1;
    };

    // Calls fn for id and each of its descendants, in pre-order, without recursion.
    // The callback receives the node and its depth relative to id (0 for id).
    template <typename F> void ForEachInSubtree(NodeId id, F&& fn) const {
        if (!IsValid(id) && !IsDetached(id))
            return;
        // Each stack entry: a node and the index of its next child to visit.
        struct Frame {
            NodeId node;
            uint32_t next;
        };
        std::vector<Frame> stack;
        fn(id, uint32_t{0});
        stack.push_back({id, 0});
        while (!stack.empty()) {
            Frame& f = stack.back();
            const Slot& s = slots_[f.node];
            if (f.next >= s.childCount) {
                stack.pop_back();
                continue;
            }
            const NodeId ch = kids_[s.firstChild + f.next++];
            fn(ch, static_cast<uint32_t>(stack.size()));
            if (slots_[ch].childCount != 0)
                stack.push_back({ch, 0});
        }
    }

  private:
    enum class State : uint8_t { Free, Attached, Detached };
    struct Slot {
        const char* label = nullptr; // labelSize bytes in the label store
        uint32_t labelSize = 0;
        uint32_t data = 0;
        NodeId parent = kNoNode;
        uint32_t row = 0;        // the node's index in its parent's list
        uint32_t firstChild = 0; // where the node's list begins in kids_
        uint32_t childCount = 0;
        uint32_t childRoom = 0; // entries of kids_ the list may fill
        NodeKind kind = NodeKind::Script;
        State state = State::Free;
        bool expanded = false;
    };

    // Labels, copied into large blocks that never move; a label given up is a gap counted
    // in garbage until the store is packed again.
    class LabelStore {
      public:
        const char* Store(std::string_view text) { return StoreJoined(text, {}, {}); }
        // The three texts one after another, as one label.
        const char* StoreJoined(std::string_view first, std::string_view middle,
                                std::string_view last);
        void Release(size_t bytes) { garbage_ += bytes; }
        // Room for `bytes` more without a new block.
        void Reserve(size_t bytes);
        // The room left in the current block.
        Prefault::Block Room() const { return {next_, static_cast<size_t>(end_ - next_)}; }
        bool WantsPacking() const { return garbage_ > kPackThreshold && garbage_ > live(); }
        // Copies every label of `slots` into one new block and frees the old ones.
        void Pack(std::vector<Slot>& slots);
        void Clear();

      private:
        static constexpr size_t kPackThreshold = 1 << 20;
        static constexpr size_t kMinBlock = 64 * 1024;
        size_t live() const { return stored_ - garbage_; }
        void newBlock(size_t bytes);
        std::vector<std::unique_ptr<char[]>> blocks_;
        char* next_ = nullptr;
        char* end_ = nullptr;
        size_t stored_ = 0; // bytes stored in all blocks, gaps included
        size_t garbage_ = 0;
    };

    const Slot& slot(NodeId id) const { return slots_[id]; }
    Slot& slot(NodeId id) { return slots_[id]; }
    NodeId allocate(NodeKind kind, uint32_t data, std::string_view label, NodeId parent,
                    State state);
    void setLabelText(Slot& s, std::string_view label);
    void renumberFrom(NodeId parent, uint32_t row);
    // Makes room in parent's list for `more` entries, moving it to the end of kids_ if needed.
    void growList(NodeId parent, uint32_t more);
    void insertChild(NodeId parent, uint32_t row, NodeId child);
    void eraseChild(NodeId parent, uint32_t row);
    // Gives up a list's room (a purged node).
    void releaseList(Slot& s);
    // Packs kids_ (when its gaps hold more than its lists) and the labels likewise.
    void packIfWasteful();
    void packLists();
    // Sets the state of id and its whole subtree; returns the number of nodes.
    size_t markSubtree(NodeId id, State state);
    template <typename F> void notify(F&& f) {
        if (muted_ == 0)
            for (TreeObserver* o : observers_)
                f(*o);
    }

    std::vector<Slot> slots_;
    std::vector<NodeId> kids_; // every node's list of children, one after another
    size_t kidsGarbage_ = 0;   // entries of kids_ no list uses
    LabelStore labels_;
    NodeId root_ = kNoNode;
    size_t count_ = 0;
    uint64_t generation_ = 0;
    std::vector<TreeObserver*> observers_;
    int muted_ = 0;
};

} // namespace kelvane
