#pragma once
#include <QUndoCommand>
#include <memory>
#include <vector>

#include "model/document_changes.h"

namespace kelvane {

// One undo step of the layout canvas over the document's reversible changes: a drag, a run of
// arrow keys on one region, or a resize of the player. The changes are applied before the
// command is pushed, so its first redo does nothing; undo reverts them in reverse order and
// redo applies them again. A command with a merge key (a run of keys on one region) merges
// into the one below it with the same key; the caller gives the key only while the run lasts.
class LayoutChangeCommand : public QUndoCommand {
  public:
    // Not a merging command.
    static constexpr int kNoMerge = -1;

    LayoutChangeCommand(CKelvaneDoc& doc, std::unique_ptr<DocumentChange> applied,
                        const QString& text, int mergeKey = kNoMerge);

    void undo() override;
    void redo() override;
    int id() const override { return mergeKey_; }
    bool mergeWith(const QUndoCommand* other) override;

  private:
    CKelvaneDoc& doc_;
    std::vector<std::shared_ptr<DocumentChange>> changes_;
    int mergeKey_;
    bool firstRedo_ = true;
};

} // namespace kelvane
