#pragma once
#include <vector>

#include "model/presentation_tree.h"

namespace kelvane::test {

// The nodes a tree shows, top first, by a plain walk over the expanded flags: what the
// shown-row counts of the model and the view are checked against.
std::vector<NodeId> ShownByWalk(const PresentationTree& t);

} // namespace kelvane::test
