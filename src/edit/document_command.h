#pragma once
#include <QString>
#include <QUndoCommand>
#include <memory>

#include "model/document_changes.h"

namespace kelvane {

// The undoable form of one reversible document change: redo applies it, undo reverts it.
// The editor applies the change once before the command goes on the stack (a change that
// cannot be made is never pushed); the stack's first redo then does nothing.
class DocumentCommand : public QUndoCommand {
  public:
    DocumentCommand(CKelvaneDoc& doc, std::unique_ptr<DocumentChange> change, const QString& text);

    // Applies the change for the first time; false when it cannot be made.
    bool ApplyFirst();
    void redo() override;
    void undo() override;

    CKelvaneDoc& Document() const { return doc_; }
    DocumentChange& Change() const { return *change_; }

  private:
    CKelvaneDoc& doc_;
    std::unique_ptr<DocumentChange> change_;
    bool skipRedo_ = false;
};

} // namespace kelvane
