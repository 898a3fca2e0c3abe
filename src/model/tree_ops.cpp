/*
 * Builds the fixed skeleton of a presentation tree and carries out the relabelling, insertion and
 * drag moves made on it. The tree passed in is the only state. Header and Body are found by
 * position under the root, so these functions depend on the order in which the skeleton is built.
 * Relabelling first collects the new labels from a const tree and applies them afterwards. A drag
 * is checked with CanDropOn, then done either as a copy (CopyDraggedNode, which uses CopyChildren)
 * or as a move to the place DropPlace computes; both must lead to the same spot.
 */
#include "model/tree_ops.h"

#include <cstddef>
#include <vector>

#include "model/labels.h"

namespace kelvane {

NodeId BuildInitialTree(PresentationTree& tree) {
    NodeId script = tree.InsertRoot({NodeKind::Script, 0, "Script"});
    if (script == kNoNode)
        return kNoNode;
    // Header has to be appended before Body: GetHeaderNode takes the root's first child and
    // GetBodyNode the sibling after it, and neither looks at the kind.
    NodeId header = tree.AppendChild(script, {NodeKind::Header, 0, "Header"});
    tree.AppendChild(script, {NodeKind::Body, 0, "Body"});
    NodeId rootLayout = tree.AppendChild(header, {NodeKind::RootLayout, 0, "Root Layout"});
    // Comes after the last append, because ExpandFrom reaches just the nodes that exist when it
    // walks.
    ExpandFrom(tree, script);
    return rootLayout;
}

// Duration and clip range share one data word and no accessor here checks the kind, so the caller
// picks the pair that suits the node.
uint32_t GetDuration(const PresentationTree& tree, NodeId node) {
    return tree.Data(node);
}
void SetDuration(PresentationTree& tree, NodeId node, uint32_t ms) {
    tree.SetData(node, ms);
}
uint32_t GetClipBegin(const PresentationTree& tree, NodeId node) {
    return ClipBeginMs(tree.Data(node));
}
uint32_t GetClipEnd(const PresentationTree& tree, NodeId node) {
    return ClipEndMs(tree.Data(node));
}
void SetClipBegin(PresentationTree& tree, NodeId node, uint32_t ms) {
    // Reads the current word first, since the clip-end half has to go back unchanged.
    tree.SetData(node, WithClipBegin(tree.Data(node), ms));
}
void SetClipEnd(PresentationTree& tree, NodeId node, uint32_t ms) {
    tree.SetData(node, WithClipEnd(tree.Data(node), ms));
}

NodeId GetHeaderNode(const PresentationTree& tree) {
    // An empty tree has no root to ask for a child.
    if (tree.Empty())
        return kNoNode;
    return tree.FirstChild(tree.Root());
}

NodeId GetBodyNode(const PresentationTree& tree) {
    // A missing header means a missing body as well, so callers have one kNoNode case to handle.
    NodeId header = GetHeaderNode(tree);
    return header == kNoNode ? kNoNode : tree.NextSibling(header);
}

bool IsInsideAnchor(const PresentationTree& tree, NodeId node) {
    // Climbs from the node to the root, so the cost is the node's depth. For kNoNode the loop does
    // not run and the answer is false.
    for (NodeId n = node; n != kNoNode; n = tree.Parent(n))
        if (tree.Kind(n) == NodeKind::Anchor)
            return true;
    return false;
}

bool ContainsAnchor(const PresentationTree& tree, NodeId node) {
    bool found = false;
    // The callback cannot stop the walk, so the whole subtree is visited even after a hit; the
    // flag is never set back.
    tree.ForEachInSubtree(node, [&](NodeId n, uint32_t) {
        if (tree.Kind(n) == NodeKind::Anchor)
            found = true;
    });
    return found;
}

bool IsInSubtree(const PresentationTree& tree, NodeId node, NodeId ancestor) {
    // The loop ends before kNoNode is compared, so an ancestor of kNoNode gives false. CanDropOn
    // relies on this when the tree has no Header.
    for (NodeId n = node; n != kNoNode; n = tree.Parent(n))
        if (n == ancestor)
            return true;
    return false;
}

void WalkTree(const PresentationTree& tree, NodeId start,
              const std::function<void(NodeId, int32_t)>& visit) {
    if (start == kNoNode || !tree.IsValid(start))
        return;
    // The run of siblings starting at `start`, then each subtree in pre-order.
    for (NodeId s = start; s != kNoNode; s = tree.NextSibling(s)) {
        // Depth restarts at 0 for each sibling: for A with child A1, followed by B, the visits are
        // A 0, A1 1, B 0.
        tree.ForEachInSubtree(
            s, [&](NodeId n, uint32_t depth) { visit(n, static_cast<int32_t>(depth)); });
    }
}

void ExpandFrom(PresentationTree& tree, NodeId start) {
    std::vector<NodeId> nodes;
    // The nodes are collected first, so none is changed while the walk is under way.
    WalkTree(tree, start, [&](NodeId n, int32_t) { nodes.push_back(n); });
    for (NodeId n : nodes)
        tree.SetExpanded(n, true);
}

std::string RebasedClipLabel(std::string_view label, std::string_view oldBase,
                             std::string_view newBase) {
    // With oldBase "/m/old/", newBase "/m/" and the location "a.rm", the full location is
    // "/m/old/a.rm" and the new label holds "old/a.rm".
    std::string location = GetNodeLocation(label);
    // A label without a location has nothing to rebase and comes back unchanged, so RebasedLabels
    // leaves it out.
    if (location.empty())
        return std::string(label);
    // The two parts are joined as they are, so oldBase must bring its own trailing separator.
    if (!IsAbsoluteLocation(location))
        location = std::string(oldBase) + location;
    return MakeClipLabel(GetNodeRegion(label), StripLocalBase(location, newBase));
}

std::vector<NodeLabel> RebasedLabels(const PresentationTree& tree, std::string_view oldBase,
                                     std::string_view newBase) {
    std::vector<NodeLabel> out;
    NodeId body = GetBodyNode(tree);
    if (body == kNoNode)
        return out;
    WalkTree(tree, body, [&](NodeId n, int32_t) {
        if (!IsClip(tree.Kind(n)))
            return;
        const std::string_view label = tree.Label(n);
        std::string relabelled = RebasedClipLabel(label, oldBase, newBase);
        // Clips whose label comes out the same are not listed, so the caller touches just the
        // nodes that change.
        if (relabelled != label)
            out.push_back({n, std::move(relabelled)});
    });
    return out;
}

void RebaseLocations(PresentationTree& tree, std::string_view oldBase, std::string_view newBase) {
    // The list is complete before the first SetLabel, so each label is computed from the tree as
    // it was before the change.
    for (NodeLabel& l : RebasedLabels(tree, oldBase, newBase))
        tree.SetLabel(l.node, std::move(l.label));
}

std::vector<NodeLabel> RenamedRegionLabels(const PresentationTree& tree, std::string_view oldName,
                                           std::string_view newName) {
    std::vector<NodeLabel> out;
    NodeId body = GetBodyNode(tree);
    // An empty oldName matches nothing, so clips without a region part are not given one by a
    // rename.
    if (body == kNoNode || oldName.empty())
        return out;
    WalkTree(tree, body, [&](NodeId n, int32_t) {
        // Only clips carry a region part; an anchor's URL may hold " - " too and is left alone.
        if (IsClip(tree.Kind(n)) && GetNodeRegion(tree.Label(n)) == oldName) {
            // Region part and location are joined anew: renaming "left" to "main" turns "left -
            // a.rm" into "main - a.rm".
            std::string label = std::string(newName);
            label += kClipSeparator;
            label += GetNodeLocation(tree.Label(n));
            out.push_back({n, std::move(label)});
        }
    });
    return out;
}

size_t RenameRegionReferences(PresentationTree& tree, std::string_view oldName,
                              std::string_view newName) {
    std::vector<NodeLabel> hits = RenamedRegionLabels(tree, oldName, newName);
    for (NodeLabel& l : hits)
        tree.SetLabel(l.node, std::move(l.label));
    // Moving the labels out leaves the vector's length as it was. A hit counts even when newName
    // equals oldName.
    return hits.size();
}

bool AcceptsBodyInsert(const PresentationTree& tree, NodeId target) {
    if (target == kNoNode || !tree.IsValid(target))
        return false;
    // The kind is read after the validity test. Script, Header and layout nodes end up refused
    // here; file drops onto layout nodes are decided in PlaceNewNode instead.
    NodeKind k = tree.Kind(target);
    return k == NodeKind::Body || IsContainer(k) || IsClip(k);
}

bool CanInsertMedia(const PresentationTree& tree, NodeId target, size_t regionCount) {
    return regionCount > 0 && AcceptsBodyInsert(tree, target);
}

// Has to follow the same cases as PlaceNewNode, or the announced place and the real one differ. On
// false, parent and row are left untouched.
bool NewNodePlace(const PresentationTree& tree, NodeId target, bool fileDrop, NodeId& parent,
                  uint32_t& row) {
    if (target == kNoNode || !tree.IsValid(target))
        return false;
    const NodeKind k = tree.Kind(target);
    if (k == NodeKind::Body || IsContainer(k) || (fileDrop && IsLayoutNode(k))) {
        parent = target;
        // The child count is the row just past the last child, which is where an append puts the
        // node.
        row = tree.ChildCount(target);
        return true;
    }
    if (IsClip(k) && tree.Parent(target) != kNoNode) {
        parent = tree.Parent(target);
        // A clip in row 2 gives row 3, directly after it.
        row = tree.Row(target) + 1;
        return true;
    }
    return false;
}

NodeId PlaceNewNode(PresentationTree& tree, NodeId target, PresentationNode node, bool fileDrop) {
    if (target == kNoNode || !tree.IsValid(target))
        return kNoNode;
    // The cases match NewNodePlace and must change together with it. The node is moved from in the
    // one branch that is taken.
    NodeKind k = tree.Kind(target);
    if (k == NodeKind::Body || IsContainer(k))
        return tree.AppendChild(target, std::move(node));
    if (IsClip(k))
        return tree.InsertAfter(target, std::move(node));
    if (fileDrop && IsLayoutNode(k))
        return tree.AppendChild(target, std::move(node));
    return kNoNode;
}

bool CanDropOn(const PresentationTree& tree, NodeId dragged, NodeId target) {
    // The order of the tests matters: both nodes are known to exist before their kinds are read.
    if (dragged == kNoNode || target == kNoNode || dragged == target)
        return false;
    if (!tree.IsValid(dragged) || !tree.IsValid(target))
        return false;
    const NodeKind d = tree.Kind(dragged);
    const NodeKind t = tree.Kind(target);
    // The fixed nodes and the regions stay where they are; containers and clips can be dragged.
    if (!IsContainer(d) && !IsClip(d))
        return false;
    if (!IsContainer(t) && !IsClip(t) && t != NodeKind::Body)
        return false;
    // IsInsideAnchor looks at the target itself too, so an Anchor target is excluded as well.
    if (ContainsAnchor(tree, dragged) && IsInsideAnchor(tree, target))
        return false;
    // The Header holds only the Root Layout and regions (and clips dropped there as files):
    // a container or an Anchor never goes below it.
    if (IsContainer(d) && IsInSubtree(tree, target, GetHeaderNode(tree)))
        return false;
    // Walks up from target, so a long subtree below dragged costs nothing here.
    return !IsInSubtree(tree, target, dragged);
}

void CopyChildren(PresentationTree& tree, NodeId from, NodeId to) {
    if (!tree.IsValid(from) || !tree.IsValid(to) || !tree.HasChildren(from))
        return;
    // The subtree below from in pre-order, each entry with the index of its parent's entry
    // (-1 for from's own children). Taken before the first insert, so nodes added to the
    // tree while copying are never read back.
    struct Entry {
        NodeId source;
        // An index rather than a NodeId, because the parent's copy does not exist yet when the
        // entry is made.
        std::ptrdiff_t parent;
    };
    std::vector<Entry> entries;
    std::vector<std::ptrdiff_t> lastAtDepth; // the latest entry seen at each depth below from
    tree.ForEachInSubtree(from, [&](NodeId n, uint32_t depth) {
        if (depth == 0)
            return;
        // For children A (with child A1) and B, the entries are A with parent -1, A1 with parent 0
        // and B with parent -1. A child of B would then find index 2 at depth 1.
        const std::ptrdiff_t parent = depth == 1 ? -1 : lastAtDepth[depth - 2];
        // Pre-order goes down one level at a time, so this grows by one. Older values at deeper
        // levels are overwritten before they are read again.
        if (lastAtDepth.size() < depth)
            lastAtDepth.resize(depth);
        // The size before the push is the index the new entry is about to get.
        lastAtDepth[depth - 1] = static_cast<std::ptrdiff_t>(entries.size());
        entries.push_back({n, parent});
    });
    // Pre-order creates every parent before its children, and each node's children in order.
    std::vector<NodeId> copies(entries.size(), kNoNode);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const NodeId parent = e.parent < 0 ? to : copies[static_cast<size_t>(e.parent)];
        // When a parent could not be added, its descendants are skipped too instead of landing
        // somewhere else.
        if (parent == kNoNode)
            continue;
        copies[i] = tree.AppendChild(parent, tree.Node(e.source));
    }
}

NodeId CopyDraggedNode(PresentationTree& tree, NodeId dragged, NodeId target, bool releasedOnNode) {
    if (!tree.IsValid(dragged) || !tree.IsValid(target))
        return kNoNode;
    const NodeKind t = tree.Kind(target);
    const NodeId parent = tree.Parent(target);
    // Taken by value before the insert, so adding to the tree cannot affect what is inserted.
    PresentationNode copy = tree.Node(dragged);
    NodeId added = kNoNode;
    if (!releasedOnNode) {
        if (t == NodeKind::Body)
            added = tree.AppendChild(target, std::move(copy));
        else if (parent != kNoNode)
            added = tree.AppendChild(parent, std::move(copy));
    } else if (t == NodeKind::Body || IsContainer(t)) {
        added = tree.AppendChild(target, std::move(copy));
    } else if (IsClip(t) && parent != kNoNode) {
        // The copy takes the clip's own row and pushes the clip one row down.
        added = tree.InsertAt(parent, tree.Row(target), std::move(copy));
    }
    // The children follow once the top node has a place; without one nothing has been added to the
    // tree.
    if (added != kNoNode)
        CopyChildren(tree, dragged, added);
    return added;
}

bool DropPlace(const PresentationTree& tree, NodeId dragged, NodeId target, bool releasedOnNode,
               NodeId& parent, uint32_t& row) {
    if (!tree.IsValid(dragged) || !tree.IsValid(target))
        return false;
    const NodeKind t = tree.Kind(target);
    const NodeId targetParent = tree.Parent(target);
    // The last child of p, counted without dragged.
    auto last = [&](NodeId p) {
        parent = p;
        // With four children, one of them dragged, the row is 3; when dragged comes from elsewhere
        // it is 4.
        row = tree.ChildCount(p) - (tree.Parent(dragged) == p ? 1 : 0);
        return true;
    };
    if (!releasedOnNode) {
        if (t == NodeKind::Body)
            return last(target);
        if (targetParent != kNoNode)
            return last(targetParent);
        return false;
    }
    if (t == NodeKind::Body || IsContainer(t))
        return last(target);
    if (IsClip(t) && targetParent != kNoNode) {
        parent = targetParent;
        row = tree.Row(target);
        // Taking dragged out shifts later siblings up. Dragged in row 1 and target in row 3 give
        // row 2; dragged in row 3 and target in row 1 give row 1. Row is above 0 here, so it
        // cannot wrap.
        if (tree.Parent(dragged) == targetParent && tree.Row(dragged) < row)
            --row;
        return true;
    }
    return false;
}

} // namespace kelvane
