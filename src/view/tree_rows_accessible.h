#pragma once
#include "model/presentation_tree.h"

namespace kelvane {

class TreeRowsView;

// Makes every TreeRowsView answer assistive technology as a tree: one child per shown row,
// each a tree item with the node's label as its name, its selected, focused, expanded and
// collapsed states, its place on screen, and actions to select it and to expand or collapse
// it. Safe to call more than once.
void InstallTreeRowsAccessibility();
// Tells assistive technology that the node's row has the focus.
void NotifyAccessibleFocus(TreeRowsView* view, NodeId node);
// Drops the row interfaces handed out for the view (their nodes may be gone).
void ForgetAccessibleRowsOf(TreeRowsView* view);

} // namespace kelvane
