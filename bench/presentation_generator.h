#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/document.h"
#include "model/presentation_tree.h"

namespace kelvane::bench {

// What a generated presentation holds.
struct PresentationShape {
    size_t nodes = 0;
    size_t regions = 0; // region nodes (and CSmilRegion records)
    size_t sequences = 0;
    size_t parallels = 0;
    size_t anchors = 0;
    size_t clips = 0;
    size_t emptyContainers = 0;
    uint32_t maxDepth = 0; // of any node, the root being 0
    size_t labelBytes = 0; // the sum of every label's length
};

// Builds a presentation of exactly nodeCount nodes (at least 16) the way an author would
// have made it with the editor's commands: the four fixed nodes, eight regions under the
// Header, and a Body of nested sequences, parallel groups and anchors holding clips of every
// kind. Clips name a region most of the time, their locations mix relative paths, absolute
// POSIX and drive-letter paths and URLs, stream clips carry clip-begin and clip-end, and
// Image and Text clips a duration. A few containers stay empty and a few anchors have no
// link, so the writer has warnings and errors to count.
//
// The tree must be empty. The document receives the regions, the player attributes, both
// base addresses and summary texts; its path and tree listener are left alone. The same
// nodeCount and seed always give the same presentation.
PresentationShape GeneratePresentation(CKelvaneDoc& doc, PresentationTree& tree, size_t nodeCount,
                                       uint32_t seed = 1);

// The sum of the lengths of every label in the tree.
size_t SumLabelBytes(const PresentationTree& tree);

// Shapes a tree as PresentationShape counts it (nodes, kinds, depth, label bytes).
PresentationShape DescribeTree(const PresentationTree& tree);

} // namespace kelvane::bench
