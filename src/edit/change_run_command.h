#pragma once
#include <QUndoCommand>
#include <memory>
#include <vector>

#include "model/document_changes.h"

namespace kelvane {

// One undo step of changes that come in a run, such as the arrow keys pressed on one region
// of the layout canvas. The editor applies each change before it pushes the command, so its
// first redo does nothing; undo reverts the changes in reverse order and redo applies them
// again. A command with a run key merges into the one below it with the same key; the caller
// gives the key only while the run lasts.
class ChangeRunCommand : public QUndoCommand {
  public:
    // A step of its own, merging with nothing.
    static constexpr int kNoRun = -1;

    ChangeRunCommand(CKelvaneDoc& doc, std::unique_ptr<DocumentChange> applied, const QString& text,
                     int runKey = kNoRun);

    void undo() override;
    void redo() override;
    int id() const override { return runKey_; }
    bool mergeWith(const QUndoCommand* other) override;

  private:
    CKelvaneDoc& doc_;
    std::vector<std::shared_ptr<DocumentChange>> changes_;
    int runKey_;
    bool firstRedo_ = true;
};

} // namespace kelvane
