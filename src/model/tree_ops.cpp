#include "model/tree_ops.h"

#include <vector>

#include "model/labels.h"

namespace kelvane {

NodeId BuildInitialTree(PresentationTree& tree) {
    NodeId script = tree.InsertRoot({NodeKind::Script, 0, "Script"});
    if (script == kNoNode) return kNoNode;
    NodeId header = tree.AppendChild(script, {NodeKind::Header, 0, "Header"});
    tree.AppendChild(script, {NodeKind::Body, 0, "Body"});
    NodeId rootLayout = tree.AppendChild(header, {NodeKind::RootLayout, 0, "Root Layout"});
    ExpandFrom(tree, script);
    return rootLayout;
}

uint32_t GetDuration(const PresentationTree& tree, NodeId node) { return tree.Data(node); }
void SetDuration(PresentationTree& tree, NodeId node, uint32_t ms) { tree.SetData(node, ms); }
uint32_t GetClipBegin(const PresentationTree& tree, NodeId node) {
    return ClipBeginMs(tree.Data(node));
}
uint32_t GetClipEnd(const PresentationTree& tree, NodeId node) {
    return ClipEndMs(tree.Data(node));
}
void SetClipBegin(PresentationTree& tree, NodeId node, uint32_t ms) {
    tree.SetData(node, WithClipBegin(tree.Data(node), ms));
}
void SetClipEnd(PresentationTree& tree, NodeId node, uint32_t ms) {
    tree.SetData(node, WithClipEnd(tree.Data(node), ms));
}

NodeId GetHeaderNode(const PresentationTree& tree) {
    if (tree.Empty()) return kNoNode;
    return tree.FirstChild(tree.Root());
}

NodeId GetBodyNode(const PresentationTree& tree) {
    NodeId header = GetHeaderNode(tree);
    return header == kNoNode ? kNoNode : tree.NextSibling(header);
}

bool IsInsideAnchor(const PresentationTree& tree, NodeId node) {
    for (NodeId n = node; n != kNoNode; n = tree.Parent(n))
        if (tree.Kind(n) == NodeKind::Anchor) return true;
    return false;
}

bool ContainsAnchor(const PresentationTree& tree, NodeId node) {
    bool found = false;
    tree.ForEachInSubtree(node, [&](NodeId n, uint32_t) {
        if (tree.Kind(n) == NodeKind::Anchor) found = true;
    });
    return found;
}

bool IsInSubtree(const PresentationTree& tree, NodeId node, NodeId ancestor) {
    for (NodeId n = node; n != kNoNode; n = tree.Parent(n))
        if (n == ancestor) return true;
    return false;
}

void WalkTree(const PresentationTree& tree, NodeId start,
              const std::function<void(NodeId, int32_t)>& visit) {
    if (start == kNoNode || !tree.IsValid(start)) return;
    // The run of siblings starting at `start`, then each subtree in pre-order.
    for (NodeId s = start; s != kNoNode; s = tree.NextSibling(s)) {
        tree.ForEachInSubtree(s, [&](NodeId n, uint32_t depth) {
            visit(n, static_cast<int32_t>(depth));
        });
    }
}

void ExpandFrom(PresentationTree& tree, NodeId start) {
    std::vector<NodeId> nodes;
    WalkTree(tree, start, [&](NodeId n, int32_t) { nodes.push_back(n); });
    for (NodeId n : nodes) tree.SetExpanded(n, true);
}

void RebaseLocations(PresentationTree& tree, std::string_view oldBase, std::string_view newBase) {
    NodeId body = GetBodyNode(tree);
    if (body == kNoNode) return;
    std::vector<NodeId> clips;
    WalkTree(tree, body, [&](NodeId n, int32_t) {
        if (IsClip(tree.Kind(n))) clips.push_back(n);
    });
    for (NodeId n : clips) {
        const std::string& label = tree.Label(n);
        std::string location = GetNodeLocation(label);
        if (location.empty()) continue;
        std::string region = GetNodeRegion(label);
        if (!IsAbsoluteLocation(location)) location = std::string(oldBase) + location;
        location = StripLocalBase(location, newBase);
        std::string relabelled = MakeClipLabel(region, location);
        if (relabelled != label) tree.SetLabel(n, std::move(relabelled));
    }
}

size_t RenameRegionReferences(PresentationTree& tree, std::string_view oldName,
                              std::string_view newName) {
    NodeId body = GetBodyNode(tree);
    if (body == kNoNode || oldName.empty()) return 0;
    std::vector<NodeId> hits;
    WalkTree(tree, body, [&](NodeId n, int32_t) {
        // Only clips carry a region part; an anchor's URL may hold " - " too and is left alone.
        if (IsClip(tree.Kind(n)) && GetNodeRegion(tree.Label(n)) == oldName) hits.push_back(n);
    });
    for (NodeId n : hits) {
        std::string label = std::string(newName);
        label += kClipSeparator;
        label += GetNodeLocation(tree.Label(n));
        tree.SetLabel(n, std::move(label));
    }
    return hits.size();
}

bool AcceptsBodyInsert(const PresentationTree& tree, NodeId target) {
    if (target == kNoNode || !tree.IsValid(target)) return false;
    NodeKind k = tree.Kind(target);
    return k == NodeKind::Body || IsContainer(k) || IsClip(k);
}

bool CanInsertMedia(const PresentationTree& tree, NodeId target, size_t regionCount) {
    return regionCount > 0 && AcceptsBodyInsert(tree, target);
}

NodeId PlaceNewNode(PresentationTree& tree, NodeId target, PresentationNode node, bool fileDrop) {
    if (target == kNoNode || !tree.IsValid(target)) return kNoNode;
    NodeKind k = tree.Kind(target);
    if (k == NodeKind::Body || IsContainer(k)) return tree.AppendChild(target, std::move(node));
    if (IsClip(k)) return tree.InsertAfter(target, std::move(node));
    if (fileDrop && IsLayoutNode(k)) return tree.AppendChild(target, std::move(node));
    return kNoNode;
}

}  // namespace kelvane
