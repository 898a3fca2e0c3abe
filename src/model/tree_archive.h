#pragma once
#include <cstdint>

#include "model/archive.h"
#include "model/document.h"
#include "model/presentation_tree.h"

namespace kelvane {

// Writes N and one record per node in pre-order (the Save walk).
void SaveTreeRecords(const PresentationTree& tree, ArchiveWriter& ar);

// Rebuilds the tree from N records; converts old kind numbers below kVersionNewKinds.
// Throws ArchiveError for a stream that ends early or records that cannot be placed
// (a level below 0, a first record above level 0, a second root, no record at all).
// Every node is expanded afterwards.
void LoadTreeRecords(PresentationTree& tree, ArchiveReader& ar, uint32_t fileVersion);

// A DocumentListener that keeps a PresentationTree: what the command-line tool and the
// tests use, and what the editor's view delegates to.
class TreeHolder : public DocumentListener {
  public:
    explicit TreeHolder(PresentationTree& tree) : tree_(tree) {}
    void OnDocumentUpdate(int hint, const HintObject& object) override;
    // The tree holds a presentation (built or loaded) rather than nothing.
    bool HoldsPresentation() const { return holds_; }
    void SetHoldsPresentation(bool h) { holds_ = h; }
    PresentationTree& Tree() { return tree_; }

  private:
    PresentationTree& tree_;
    bool holds_ = false;
};

} // namespace kelvane
