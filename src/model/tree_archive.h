#pragma once
#include <cstdint>

#include "model/archive.h"
#include "model/presentation_tree.h"

namespace kelvane {

// Writes N and one record per node in pre-order (the Save walk).
void SaveTreeRecords(const PresentationTree& tree, ArchiveWriter& ar);

// Rebuilds the tree from N records; converts old kind numbers below kVersionNewKinds.
// Throws ArchiveError for a stream that ends early or records that cannot be placed
// (a level below 0, a first record above level 0, a second root, no record at all).
// Every node is expanded afterwards.
void LoadTreeRecords(PresentationTree& tree, ArchiveReader& ar, uint32_t fileVersion);

} // namespace kelvane
