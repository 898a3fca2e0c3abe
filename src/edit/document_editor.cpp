/*
 * Applies changes to the document before their commands reach the undo stack, and keeps the
 * document's modified flag in step with the stack's clean state. Both stack signals lead to
 * FollowCleanState and then to changed(), so listeners see the flag already updated.
 */
#include "edit/document_editor.h"

#include "edit/change_run_command.h"

namespace kelvane {

DocumentEditor::DocumentEditor(CKelvaneDoc& doc, QObject* parent)
    : QObject(parent), doc_(doc), stack_(this) {
    connect(&stack_, &QUndoStack::indexChanged, this, [this] {
        FollowCleanState();
        emit changed();
    });
    connect(&stack_, &QUndoStack::cleanChanged, this, [this] {
        FollowCleanState();
        emit changed();
    });
    doc_.AddObserver(this);
}

DocumentEditor::~DocumentEditor() {
    // Observing stops first, so that a reset of the document can no longer call into an editor
    // being destroyed.
    doc_.RemoveObserver(this);
    // The commands hold parts of the document's tree; they go while the document is there.
    stack_.clear();
}

DocumentCommand* DocumentEditor::Push(std::unique_ptr<DocumentCommand> command) {
    if (!command || !command->ApplyFirst())
        return nullptr;
    // The raw pointer is taken before release() hands ownership to the stack.
    DocumentCommand* pushed = command.get();
    stack_.push(command.release());
    return pushed;
}

bool DocumentEditor::PushRun(std::unique_ptr<DocumentChange> change, const QString& text,
                             int runKey) {
    if (!change || !change->Apply(doc_))
        return false;
    stack_.push(new ChangeRunCommand(doc_, std::move(change), text, runKey));
    return true;
}

void DocumentEditor::Reset() {
    stack_.clear();
    stack_.setClean();
    doc_.SetModifiedFlag(false);
    emit changed();
}

void DocumentEditor::DocumentReset() {
    Reset();
}

void DocumentEditor::MarkSaved() {
    stack_.setClean();
    doc_.SetModifiedFlag(false);
    emit changed();
}

void DocumentEditor::MarkUnsaved() {
    stack_.resetClean();
    // resetClean emits cleanChanged only if the stack was clean, so the flag is set here as well.
    doc_.SetModifiedFlag(true);
    emit changed();
}

void DocumentEditor::FollowCleanState() {
    doc_.SetModifiedFlag(!stack_.isClean());
}

} // namespace kelvane
