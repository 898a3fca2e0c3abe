/*
 * Runs one change through apply and revert; ApplyFirst leaves a mark that the next redo consumes,
 * because QUndoStack::push calls redo at once and the change would otherwise be applied twice.
 */
#include "edit/document_command.h"

namespace kelvane {

DocumentCommand::DocumentCommand(CKelvaneDoc& doc, std::unique_ptr<DocumentChange> change,
                                 const QString& text)
    : QUndoCommand(text), doc_(doc), change_(std::move(change)) {}

bool DocumentCommand::ApplyFirst() {
    if (!change_ || !change_->Apply(doc_))
        return false;
    skipRedo_ = true;
    return true;
}

void DocumentCommand::redo() {
    if (skipRedo_) {
        skipRedo_ = false;
        return;
    }
    change_->Apply(doc_);
}

void DocumentCommand::undo() {
    change_->Revert(doc_);
}

} // namespace kelvane
