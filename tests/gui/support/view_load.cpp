/*
 * Copies a tree into the view's document by writing it as records and reading them back; the
 * source tree stays unchanged.
 */
#include "support/view_load.h"

#include "model/archive.h"
#include "model/document.h"
#include "model/tree_archive.h"
#include "view/kelvane_view.h"

namespace kelvane::test {

void LoadThroughHint(CKelvaneView& view, const PresentationTree& tree) {
    ArchiveWriter w;
    SaveTreeRecords(tree, w);
    ArchiveReader r(w.Bytes());
    PresentationTree loaded;
    LoadTreeRecords(loaded, r, GetProgramVersion());
    // The swap leaves the document's former tree in loaded, which drops it on return.
    view.Document().Tree().Swap(loaded);
}

} // namespace kelvane::test
