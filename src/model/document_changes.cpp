/*
 * Carries out document edits as objects that can be applied, reverted and applied again. The first
 * Apply records what it replaces; Revert writes that back. Nodes are named by id, so a subtree
 * taken out is detached and given to a HeldSubtree, which purges it if the change is destroyed
 * meanwhile; putting it back ends that claim. CompositeChange bundles changes, and ChangeHistory
 * keeps them in a list split by an index into applied and undone. Stored rows, indexes and ids fit
 * just the state in which they were taken, so changes must be reverted newest first and redone
 * oldest first.
 */
#include "model/document_changes.h"

#include <algorithm>

#include "model/labels.h"
#include "model/tree_ops.h"

namespace kelvane {

// --- HeldSubtree ------------------------------------------------------------------------------

void HeldSubtree::Hold(PresentationTree& tree, NodeId node) {
    // Purges a subtree still held from before, so one holder never owns two.
    Release();
    tree_ = &tree;
    generation_ = tree.Generation();
    node_ = node;
}

void HeldSubtree::Release() {
    // The generation is compared before the id is used, because after a clear or swap the same id
    // could name an unrelated node.
    if (tree_ && node_ != kNoNode && tree_->Generation() == generation_)
        tree_->Purge(node_);
    // Forgetting the id makes a second Release, such as the destructor's, do nothing.
    node_ = kNoNode;
}

// --- Nodes ------------------------------------------------------------------------------------

InsertNodes::InsertNodes(NodeId parent, uint32_t row, std::vector<NodeRecord> records)
    : parent_(parent), row_(row), records_(std::move(records)) {}

bool InsertNodes::Apply(CKelvaneDoc& doc) {
    PresentationTree& tree = doc.Tree();
    if (!tree.IsValid(parent_))
        return false;
    // Empty tops_ marks the first Apply. A redo skips the building and attaches the same nodes
    // again, so later changes that name their ids still fit.
    if (tops_.empty()) {
        // The first record must be a top node, or path.back() below would read an empty vector.
        if (records_.empty() || records_.front().level != 0)
            return false;
        // Built detached first, so that observers hear of each top node once, whole.
        std::vector<NodeId> path; // the latest node of each level
        for (NodeRecord& r : records_) {
            NodeId added;
            if (r.level == 0) {
                added = tree.CreateDetached(r.node);
                tops_.push_back(added);
                held_.push_back(std::make_unique<HeldSubtree>());
                path.clear();
            } else {
                // A record deeper than one below the previous one hangs one level down.
                const size_t level = std::min<size_t>(r.level, path.size());
                // Cutting the path to the level leaves the parent last. After levels 0, 1, 2, a
                // record of level 1 cuts it to one entry and hangs under the top node; after
                // levels 0, 1, a record of level 3 is taken as 2 and hangs under the level-1 node.
                path.resize(level);
                added = tree.AppendDetachedChild(path.back(), r.node);
            }
            path.push_back(added);
        }
        // The nodes hold the records now.
        records_ = {};
    }
    // A row past the end appends: row 10 in a parent with 3 children becomes 3, and two top nodes
    // land in rows 3 and 4.
    const uint32_t row = std::min(row_, tree.ChildCount(parent_));
    for (size_t i = 0; i < tops_.size(); ++i) {
        tree.Attach(tops_[i], parent_, row + static_cast<uint32_t>(i));
        held_[i]->Let();
    }
    return true;
}

void InsertNodes::Revert(CKelvaneDoc& doc) {
    PresentationTree& tree = doc.Tree();
    // Backwards, so that taking one top node out does not shift the rows of those still to go.
    for (size_t i = tops_.size(); i-- > 0;) {
        tree.Detach(tops_[i]);
        held_[i]->Hold(tree, tops_[i]);
    }
}

bool RemoveSubtree::Apply(CKelvaneDoc& doc) {
    PresentationTree& tree = doc.Tree();
    if (!tree.IsValid(node_) || node_ == tree.Root())
        return false;
    // The place is read while the node still hangs there; Revert needs both values.
    parent_ = tree.Parent(node_);
    row_ = tree.Row(node_);
    if (!tree.Detach(node_))
        return false;
    held_.Hold(tree, node_);
    return true;
}

void RemoveSubtree::Revert(CKelvaneDoc& doc) {
    doc.Tree().Attach(node_, parent_, row_);
    held_.Let();
}

bool MoveSubtree::Apply(CKelvaneDoc& doc) {
    PresentationTree& tree = doc.Tree();
    if (!tree.IsValid(node_))
        return false;
    // Kept in locals until the move succeeds, so a refused move leaves the stored place untouched.
    const NodeId oldParent = tree.Parent(node_);
    const uint32_t oldRow = tree.Row(node_);
    if (!tree.Move(node_, newParent_, newRow_))
        return false;
    oldParent_ = oldParent;
    oldRow_ = oldRow;
    return true;
}

void MoveSubtree::Revert(CKelvaneDoc& doc) {
    doc.Tree().Move(node_, oldParent_, oldRow_);
}

bool SetNode::Apply(CKelvaneDoc& doc) {
    PresentationTree& tree = doc.Tree();
    if (!tree.IsValid(node_))
        return false;
    old_ = tree.Node(node_);
    if (old_.kind != value_.kind)
        tree.SetKind(node_, value_.kind);
    if (old_.data != value_.data)
        tree.SetData(node_, value_.data);
    tree.SetLabel(node_, value_.label);
    return true;
}

void SetNode::Revert(CKelvaneDoc& doc) {
    PresentationTree& tree = doc.Tree();
    // Neither value has changed since Apply, so these tests pick the same fields that Apply wrote.
    if (old_.kind != value_.kind)
        tree.SetKind(node_, old_.kind);
    if (old_.data != value_.data)
        tree.SetData(node_, old_.data);
    tree.SetLabel(node_, old_.label);
}

void Relabelling::Apply(PresentationTree& tree) const {
    for (const Entry& e : entries)
        tree.SetLabel(e.node, e.after);
}

void Relabelling::Revert(PresentationTree& tree) const {
    // Backwards, so that a node listed twice, from A to B and then from B to C, ends at A again.
    for (size_t i = entries.size(); i-- > 0;)
        tree.SetLabel(entries[i].node, entries[i].before);
}

// --- Regions ----------------------------------------------------------------------------------

namespace {
// The index of the region record a region node names, or -1.
int RegionIndexOf(const CKelvaneDoc& doc, NodeId node) {
    const PresentationTree& tree = doc.Tree();
    if (!tree.IsValid(node) || tree.Kind(node) != NodeKind::Region)
        return -1;
    // Node and record are linked by name alone: the label "main : fill" looks up "main".
    return doc.Regions().FindRegion(GetRegionNodeName(tree.Label(node)));
}
} // namespace

bool AddRegion::Apply(CKelvaneDoc& doc) {
    PresentationTree& tree = doc.Tree();
    if (!tree.IsValid(parent_))
        return false;
    const uint32_t row = std::min(row_, tree.ChildCount(parent_));
    if (node_ == kNoNode) {
        node_ =
            tree.CreateDetached({NodeKind::Region, 0, MakeRegionLabel(region_.name, region_.fit)});
        // The index is fixed to a real position because Revert removes the record there: the
        // default SIZE_MAX becomes 3 in a list of three regions.
        index_ = std::min(index_, doc.Regions().GetRegionCount());
        row_ = row;
    }
    // The record enters before its node is attached, and Revert detaches the node first, so the
    // attached node has its record throughout.
    doc.InsertRegionAt(index_, region_);
    tree.Attach(node_, parent_, row);
    held_.Let();
    return true;
}

void AddRegion::Revert(CKelvaneDoc& doc) {
    doc.Tree().Detach(node_);
    held_.Hold(doc.Tree(), node_);
    doc.RemoveRegionAt(index_);
}

bool ChangeRegion::Apply(CKelvaneDoc& doc) {
    PresentationTree& tree = doc.Tree();
    if (!prepared_) {
        // The lookup goes through the label, so it has to come before the label is rewritten.
        const int index = RegionIndexOf(doc, node_);
        if (index < 0)
            return false;
        index_ = static_cast<size_t>(index);
        old_ = doc.Regions().At(index_);
        oldLabel_ = tree.Label(node_);
        newLabel_ = MakeRegionLabel(edited_.name, edited_.fit);
        const std::string oldName = GetRegionNodeName(oldLabel_);
        // A change of fit alone leaves the clips as they are. An empty old name is passed over,
        // since GetNodeRegion also returns empty for a clip that names no region.
        if (!oldName.empty() && oldName != edited_.name)
            for (NodeLabel& l : RenamedRegionLabels(tree, oldName, edited_.name))
                relabel_.entries.push_back(
                    {l.node, std::string(tree.Label(l.node)), std::move(l.label)});
        prepared_ = true;
    }
    doc.ReplaceRegionAt(index_, edited_);
    tree.SetLabel(node_, newLabel_);
    relabel_.Apply(tree);
    return true;
}

void ChangeRegion::Revert(CKelvaneDoc& doc) {
    PresentationTree& tree = doc.Tree();
    relabel_.Revert(tree);
    tree.SetLabel(node_, oldLabel_);
    doc.ReplaceRegionAt(index_, old_);
}

bool RemoveRegion::Apply(CKelvaneDoc& doc) {
    PresentationTree& tree = doc.Tree();
    const int index = RegionIndexOf(doc, node_);
    if (index < 0)
        return false;
    index_ = static_cast<size_t>(index);
    record_ = doc.Regions().At(index_);
    parent_ = tree.Parent(node_);
    row_ = tree.Row(node_);
    // Detaching comes before the record is removed, so a refusal here leaves the region list as it
    // was.
    if (!tree.Detach(node_))
        return false;
    held_.Hold(tree, node_);
    doc.RemoveRegionAt(index_);
    return true;
}

void RemoveRegion::Revert(CKelvaneDoc& doc) {
    doc.InsertRegionAt(index_, record_);
    doc.Tree().Attach(node_, parent_, row_);
    held_.Let();
}

// --- Player, bases, summary -------------------------------------------------------------------

bool ChangePlayer::Apply(CKelvaneDoc& doc) {
    if (!prepared_) {
        oldPlayer_ = doc.Player();
        oldRegions_ = doc.Regions();
        newRegions_ = doc.Regions();
        // Only a player that shrinks against a size already set clips the regions.
        if (player_.width < oldPlayer_.width)
            newRegions_.ClipRegionWidths(player_.width);
        if (player_.height < oldPlayer_.height)
            newRegions_.ClipRegionHeights(player_.height);
        prepared_ = true;
    }
    doc.ReplaceRegions(newRegions_);
    doc.SetPlayer(player_);
    return true;
}

void ChangePlayer::Revert(CKelvaneDoc& doc) {
    doc.SetPlayer(oldPlayer_);
    // Clipping loses the former sizes, so the whole saved list is put back.
    doc.ReplaceRegions(oldRegions_);
}

bool ChangeBaseAddresses::Apply(CKelvaneDoc& doc) {
    PresentationTree& tree = doc.Tree();
    if (!prepared_) {
        oldLocal_ = doc.LocalBase();
        oldRemote_ = doc.RemoteBase();
        // The new labels are worked out against the old local base, while the tree still carries
        // it. The remote base plays no part in them.
        for (NodeLabel& l : RebasedLabels(tree, oldLocal_, local_))
            relabel_.entries.push_back(
                {l.node, std::string(tree.Label(l.node)), std::move(l.label)});
        prepared_ = true;
    }
    doc.SetBaseAddressesRaw(local_, remote_);
    relabel_.Apply(tree);
    return true;
}

void ChangeBaseAddresses::Revert(CKelvaneDoc& doc) {
    relabel_.Revert(doc.Tree());
    doc.SetBaseAddressesRaw(oldLocal_, oldRemote_);
}

ChangeSummary::ChangeSummary(const SummaryTexts& t)
    : edits_{t.title, t.subject, t.author, t.keywords, t.comments, t.templ} {}

bool ChangeSummary::Apply(CKelvaneDoc& doc) {
    SummaryInfo* info = doc.Summary();
    if (!info)
        return false;
    // Saved before the edits overwrite the properties, and afresh on every Apply.
    old_ = info->SaveProperties(SummaryInfo::EditedIds(edits_));
    doc.ApplySummaryEdits(edits_);
    return true;
}

void ChangeSummary::Revert(CKelvaneDoc& doc) {
    doc.RestoreSummary(old_);
}

// --- Composite and history --------------------------------------------------------------------

bool CompositeChange::ApplyAndAdd(CKelvaneDoc& doc, std::unique_ptr<DocumentChange> change) {
    if (!change || !change->Apply(doc))
        return false;
    done_.push_back(std::move(change));
    // Marks the composite as applied, so that passing it to ChangeHistory::Push afterwards does
    // not run its steps twice.
    applied_ = true;
    return true;
}

bool CompositeChange::Apply(CKelvaneDoc& doc) {
    if (applied_)
        return !done_.empty();
    applied_ = true;
    if (!pending_.empty()) {
        // The first application: each pending change in turn, all or nothing.
        std::vector<std::unique_ptr<DocumentChange>> pending = std::move(pending_);
        pending_.clear();
        const size_t before = done_.size();
        for (auto& c : pending) {
            if (!c->Apply(doc)) {
                // If the third of three changes fails, the second is reverted and then the first.
                // All three are destroyed, which leaves the composite empty.
                while (done_.size() > before) {
                    done_.back()->Revert(doc);
                    done_.pop_back();
                }
                applied_ = false;
                return false;
            }
            done_.push_back(std::move(c));
        }
        return !done_.empty();
    }
    for (auto& c : done_)
        c->Apply(doc);
    // A composite without changes reports false, so ChangeHistory::Push does not record an empty
    // step.
    return !done_.empty();
}

void CompositeChange::Revert(CKelvaneDoc& doc) {
    // Without this reset the next Apply would take the changes as still in place and redo nothing.
    applied_ = false;
    for (size_t i = done_.size(); i-- > 0;)
        done_[i]->Revert(doc);
}

bool ChangeHistory::Push(std::unique_ptr<DocumentChange> change) {
    // Applying comes first, so a change that fails leaves the undone ones available for redo. With
    // five changes and two undone, a successful Push drops those two and ends with four changes
    // and index 4.
    if (!change || !change->Apply(doc_))
        return false;
    // What was undone can no longer be redone; the newest goes first.
    while (changes_.size() > index_)
        changes_.pop_back();
    changes_.push_back(std::move(change));
    index_ = changes_.size();
    return true;
}

void ChangeHistory::Undo() {
    if (!CanUndo())
        return;
    // The index counts the applied changes, so the last applied one sits just below it: at index
    // 3, Undo reverts entry 2 and Redo then applies entry 2 again.
    changes_[--index_]->Revert(doc_);
}

void ChangeHistory::Redo() {
    if (!CanRedo())
        return;
    changes_[index_++]->Apply(doc_);
}

void ChangeHistory::Clear() {
    // Destroying a change does not revert it: the document keeps its present state, and just the
    // detached subtrees are freed.
    while (!changes_.empty())
        changes_.pop_back();
    index_ = 0;
}

} // namespace kelvane
