#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/presentation_tree.h"

namespace kelvane {

enum class WalkMode { Expand = 1, Save = 2, Rebase = 3, RenameRegion = 4, FindAnchor = 5 };

// Builds the four fixed nodes (Script; Header with Root Layout; Body), expands them and
// returns the Root Layout node, which the caller selects. The tree must be empty.
NodeId BuildInitialTree(PresentationTree& tree);

// The data word of a node read and written by meaning: the duration of an Image or Text
// clip in ms, or the clip-begin and clip-end of a stream clip in ms (stored in 100 ms units,
// truncated toward zero; setting one half keeps the other).
uint32_t GetDuration(const PresentationTree& tree, NodeId node);
void SetDuration(PresentationTree& tree, NodeId node, uint32_t ms);
uint32_t GetClipBegin(const PresentationTree& tree, NodeId node);
uint32_t GetClipEnd(const PresentationTree& tree, NodeId node);
void SetClipBegin(PresentationTree& tree, NodeId node, uint32_t ms);
void SetClipEnd(PresentationTree& tree, NodeId node, uint32_t ms);

// The root's first child's next sibling, or kNoNode.
NodeId GetBodyNode(const PresentationTree& tree);
// The root's first child, or kNoNode.
NodeId GetHeaderNode(const PresentationTree& tree);

// The node itself or an ancestor is an Anchor.
bool IsInsideAnchor(const PresentationTree& tree, NodeId node);
// The node itself or a descendant is an Anchor (later siblings are not looked at).
bool ContainsAnchor(const PresentationTree& tree, NodeId node);
// Node is `ancestor` itself or lies inside its subtree.
bool IsInSubtree(const PresentationTree& tree, NodeId node, NodeId ancestor);

// The general walk: visits start, its descendants in pre-order, then each later sibling of
// start with its descendants. `visit` gets each node with its level counted from start's
// level (0). Iterative.
void WalkTree(const PresentationTree& tree, NodeId start,
              const std::function<void(NodeId, int32_t level)>& visit);

// Expands start and everything the walk from it reaches.
void ExpandFrom(PresentationTree& tree, NodeId start);

// A node and the label it gets.
struct NodeLabel {
    NodeId node;
    std::string label;
};

// A clip's label once the local base address went from oldBase to newBase: a relative
// location is read against oldBase and written relative to newBase where it lies below it,
// otherwise absolute.
std::string RebasedClipLabel(std::string_view label, std::string_view oldBase,
                             std::string_view newBase);
// The Body's clips whose label changes when the local base address goes from oldBase to
// newBase, each with its new label.
std::vector<NodeLabel> RebasedLabels(const PresentationTree& tree, std::string_view oldBase,
                                     std::string_view newBase);
// Relabels the Body's clips after the local base address changed from oldBase to newBase.
void RebaseLocations(PresentationTree& tree, std::string_view oldBase, std::string_view newBase);

// The clips under the Body whose region part equals oldName exactly, each with the label
// that names newName instead.
std::vector<NodeLabel> RenamedRegionLabels(const PresentationTree& tree, std::string_view oldName,
                                           std::string_view newName);

// Relabels every clip under the Body whose region part equals oldName exactly.
// Returns the number of relabelled nodes.
size_t RenameRegionReferences(PresentationTree& tree, std::string_view oldName,
                              std::string_view newName);

// The Body, a container or a clip: where Sequence, Parallel, Anchor and media may be inserted.
bool AcceptsBodyInsert(const PresentationTree& tree, NodeId target);
// The document holds a region and target accepts Body inserts.
bool CanInsertMedia(const PresentationTree& tree, NodeId target, size_t regionCount);

// Places a new Body-side node relative to target: as the last child of the Body or a
// container, right after a clip; with fileDrop also as the last child of the Root Layout or
// a Region. Returns the new node, or kNoNode when target takes nothing.
NodeId PlaceNewNode(PresentationTree& tree, NodeId target, PresentationNode node,
                    bool fileDrop = false);

// Where PlaceNewNode would put a node for target: the parent and the row. False when target
// takes nothing.
bool NewNodePlace(const PresentationTree& tree, NodeId target, bool fileDrop, NodeId& parent,
                  uint32_t& row);

// --- Moving a node by dragging it onto another ---

// Whether dragged may be moved onto target: target is a node other than dragged; dragged is
// a container or a clip; target is a container, a clip or the Body; when dragged is or holds
// an Anchor, target is not inside an Anchor (anchors never nest); a container or Anchor
// never goes onto a node below the Header; and target does not lie inside dragged's own subtree,
// which the move would copy into itself and then delete.
bool CanDropOn(const PresentationTree& tree, NodeId dragged, NodeId target);

// Copies the children of from with their whole subtrees as the last children of to, first to
// last: the copies keep label, kind and data word, have the same shape and order, and start
// collapsed. The subtree is read before anything is added, so the copy is made once even when
// to lies inside from. Iterative: the depth of the subtree does not matter.
void CopyChildren(PresentationTree& tree, NodeId from, NodeId to);

// The copy half of a move: inserts a copy of dragged (label, kind, data word and its whole
// subtree) for a drop on target and returns it; the caller then removes dragged.
// releasedOnNode tells whether a node lay under the release point. Over empty space the copy
// becomes the last child of target's parent, except that a Body target takes it as its own
// last child (the node stays inside the published part). Otherwise a container or Body
// target takes it as its last child, and a clip target gets it directly before itself.
// Returns kNoNode (nothing inserted) for any other target. Does not check CanDropOn.
NodeId CopyDraggedNode(PresentationTree& tree, NodeId dragged, NodeId target, bool releasedOnNode);

// The same drop as a move: the parent and the row (PresentationTree::Move's rows, counted
// without dragged) where dragged ends up as CopyDraggedNode's copy would after the original
// is removed. False for a target that takes nothing. Does not check CanDropOn.
bool DropPlace(const PresentationTree& tree, NodeId dragged, NodeId target, bool releasedOnNode,
               NodeId& parent, uint32_t& row);

} // namespace kelvane
