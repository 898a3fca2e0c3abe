#pragma once

namespace kelvane {
class CKelvaneView;
class PresentationTree;
} // namespace kelvane

namespace kelvane::test {

// Hands the tree to the view the way a document load does: written as node records and read
// back through the load hint, so the view ends up with every node expanded.
void LoadThroughHint(CKelvaneView& view, const PresentationTree& tree);

} // namespace kelvane::test
