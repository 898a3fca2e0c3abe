#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/document.h"
#include "model/presentation_tree.h"
#include "model/region.h"

namespace kelvane {

// One node of a subtree written out in pre-order: its level below the top nodes (0 for a top
// node) and its kind, label and data word.
struct NodeRecord {
    uint32_t level = 0;
    PresentationNode node;
    bool operator==(const NodeRecord& o) const {
        return level == o.level && node.kind == o.node.kind && node.data == o.node.data &&
               node.label == o.node.label;
    }
};

// A reversible change of a document. Apply makes the change (the first time and again after
// Revert); Revert puts back exactly what was there before. The first Apply returns false when
// the change cannot be made (nothing is changed then, and the change should be dropped).
//
// A change keeps node ids, not copies: a deleted subtree stays in the tree's pool, detached,
// and is put back whole; it is freed when the change that holds it is destroyed. The document
// must outlive its changes.
class DocumentChange {
  public:
    virtual ~DocumentChange() = default;
    virtual bool Apply(CKelvaneDoc& doc) = 0;
    virtual void Revert(CKelvaneDoc& doc) = 0;
};

// Holds a detached subtree of a tree and frees it when destroyed, unless the tree has been
// cleared or swapped meanwhile (its ids then belong to nothing of ours).
class HeldSubtree {
  public:
    HeldSubtree() = default;
    HeldSubtree(const HeldSubtree&) = delete;
    HeldSubtree& operator=(const HeldSubtree&) = delete;
    ~HeldSubtree() { Release(); }
    void Hold(PresentationTree& tree, NodeId node);
    // The subtree went back into the tree: nothing to free.
    void Let() { node_ = kNoNode; }
    void Release();

  private:
    PresentationTree* tree_ = nullptr;
    uint64_t generation_ = 0;
    NodeId node_ = kNoNode;
};

// Inserts subtrees (records in pre-order; each level-0 record starts one) at consecutive rows
// of parent, starting at row.
class InsertNodes : public DocumentChange {
  public:
    InsertNodes(NodeId parent, uint32_t row, std::vector<NodeRecord> records);
    bool Apply(CKelvaneDoc& doc) override;
    void Revert(CKelvaneDoc& doc) override;
    // The top nodes made by the first Apply.
    const std::vector<NodeId>& Tops() const { return tops_; }

  private:
    NodeId parent_;
    uint32_t row_;
    std::vector<NodeRecord> records_;
    std::vector<NodeId> tops_;
    std::vector<std::unique_ptr<HeldSubtree>> held_;
};

// Deletes a node with its subtree (not the root).
class RemoveSubtree : public DocumentChange {
  public:
    explicit RemoveSubtree(NodeId node) : node_(node) {}
    bool Apply(CKelvaneDoc& doc) override;
    void Revert(CKelvaneDoc& doc) override;

  private:
    NodeId node_;
    NodeId parent_ = kNoNode;
    uint32_t row_ = 0;
    HeldSubtree held_;
};

// Moves a node with its subtree to row newRow of newParent (PresentationTree::Move's rows).
class MoveSubtree : public DocumentChange {
  public:
    MoveSubtree(NodeId node, NodeId newParent, uint32_t newRow)
        : node_(node), newParent_(newParent), newRow_(newRow) {}
    bool Apply(CKelvaneDoc& doc) override;
    void Revert(CKelvaneDoc& doc) override;

  private:
    NodeId node_, newParent_;
    uint32_t newRow_;
    NodeId oldParent_ = kNoNode;
    uint32_t oldRow_ = 0;
};

// Sets a node's kind, label and data word.
class SetNode : public DocumentChange {
  public:
    SetNode(NodeId node, PresentationNode value) : node_(node), value_(std::move(value)) {}
    bool Apply(CKelvaneDoc& doc) override;
    void Revert(CKelvaneDoc& doc) override;

  private:
    NodeId node_;
    PresentationNode value_, old_;
};

// Relabels a set of nodes; what a rename's or a rebase's relabelling is made of.
struct Relabelling {
    struct Entry {
        NodeId node;
        std::string before, after;
    };
    std::vector<Entry> entries;
    void Apply(PresentationTree& tree) const;
    void Revert(PresentationTree& tree) const;
};

// Adds a region: the record at index of the region list (beyond the end: appended) and its
// node at row of parent (the Header, after the Root Layout or a region), in one step.
class AddRegion : public DocumentChange {
  public:
    AddRegion(CSmilRegion region, NodeId parent, uint32_t row, size_t index = SIZE_MAX)
        : region_(std::move(region)), parent_(parent), row_(row), index_(index) {}
    bool Apply(CKelvaneDoc& doc) override;
    void Revert(CKelvaneDoc& doc) override;
    NodeId Node() const { return node_; }

  private:
    CSmilRegion region_;
    NodeId parent_;
    uint32_t row_;
    size_t index_;
    NodeId node_ = kNoNode;
    HeldSubtree held_;
};

// Changes the region a region node names: the record, the node's label and, when the name
// changes, the label of every clip under the Body that played in the old name.
class ChangeRegion : public DocumentChange {
  public:
    ChangeRegion(NodeId regionNode, CSmilRegion edited)
        : node_(regionNode), edited_(std::move(edited)) {}
    bool Apply(CKelvaneDoc& doc) override;
    void Revert(CKelvaneDoc& doc) override;
    size_t RelabelledClips() const { return relabel_.entries.size(); }

  private:
    NodeId node_;
    CSmilRegion edited_, old_;
    size_t index_ = 0;
    std::string oldLabel_, newLabel_;
    Relabelling relabel_;
    bool prepared_ = false;
};

// Deletes a region node together with its record.
class RemoveRegion : public DocumentChange {
  public:
    explicit RemoveRegion(NodeId regionNode) : node_(regionNode) {}
    bool Apply(CKelvaneDoc& doc) override;
    void Revert(CKelvaneDoc& doc) override;

  private:
    NodeId node_;
    CSmilRegion record_;
    size_t index_ = 0;
    NodeId parent_ = kNoNode;
    uint32_t row_ = 0;
    HeldSubtree held_;
};

// The player attributes; where the player shrinks against a size already set, the regions
// reaching beyond the new edge are clipped.
class ChangePlayer : public DocumentChange {
  public:
    explicit ChangePlayer(PlayerAttributes player) : player_(player) {}
    bool Apply(CKelvaneDoc& doc) override;
    void Revert(CKelvaneDoc& doc) override;

  private:
    PlayerAttributes player_, oldPlayer_;
    RegionList oldRegions_, newRegions_;
    bool prepared_ = false;
};

// The base addresses, with the Body's clips relabelled from the old local base to the new.
class ChangeBaseAddresses : public DocumentChange {
  public:
    ChangeBaseAddresses(std::string local, std::string remote)
        : local_(std::move(local)), remote_(std::move(remote)) {}
    bool Apply(CKelvaneDoc& doc) override;
    void Revert(CKelvaneDoc& doc) override;
    size_t RelabelledClips() const { return relabel_.entries.size(); }

  private:
    std::string local_, remote_, oldLocal_, oldRemote_;
    Relabelling relabel_;
    bool prepared_ = false;
};

// Summary texts (recorded even when they equal the present ones, or when none is set). The
// properties it sets are kept as stored before and put back on revert, so the summary stream
// reads as it did, with a property that was absent absent again.
class ChangeSummary : public DocumentChange {
  public:
    explicit ChangeSummary(SummaryEdits edits) : edits_(std::move(edits)) {}
    // Every one of the six texts set.
    explicit ChangeSummary(const SummaryTexts& texts);
    bool Apply(CKelvaneDoc& doc) override;
    void Revert(CKelvaneDoc& doc) override;

  private:
    SummaryEdits edits_;
    SummaryInfo::SavedProperties old_;
};

// Several changes as one: applied in order, reverted in reverse order. When one cannot be
// applied the first time, those before it are reverted and the whole fails. Apply on a
// composite that is already applied (built with ApplyAndAdd) does nothing.
class CompositeChange : public DocumentChange {
  public:
    CompositeChange() = default;
    // Adds a change that has not been applied; it is applied with the others.
    void Add(std::unique_ptr<DocumentChange> change) { pending_.push_back(std::move(change)); }
    // Applies a change now and keeps it (for a step whose later parts depend on what the
    // earlier ones made). Returns false, keeping nothing, when it cannot be applied.
    bool ApplyAndAdd(CKelvaneDoc& doc, std::unique_ptr<DocumentChange> change);
    bool Apply(CKelvaneDoc& doc) override;
    void Revert(CKelvaneDoc& doc) override;
    bool Empty() const { return done_.empty() && pending_.empty(); }

  private:
    std::vector<std::unique_ptr<DocumentChange>> done_;
    std::vector<std::unique_ptr<DocumentChange>> pending_;
    bool applied_ = false;
};

// A plain undo history without Qt, for the command-line tool, tests and benchmarks: Push
// applies a change and drops everything that was undone before.
class ChangeHistory {
  public:
    explicit ChangeHistory(CKelvaneDoc& doc) : doc_(doc) {}
    ~ChangeHistory() { Clear(); }
    // Applies the change and keeps it; false (nothing kept) when it cannot be applied.
    bool Push(std::unique_ptr<DocumentChange> change);
    bool CanUndo() const { return index_ > 0; }
    bool CanRedo() const { return index_ < changes_.size(); }
    void Undo();
    void Redo();
    size_t Index() const { return index_; }
    size_t Count() const { return changes_.size(); }
    void Clear();

  private:
    CKelvaneDoc& doc_;
    std::vector<std::unique_ptr<DocumentChange>> changes_;
    size_t index_ = 0;
};

} // namespace kelvane
