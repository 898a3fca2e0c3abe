#pragma once
#include <QObject>
#include <QUndoStack>
#include <memory>

#include "edit/document_command.h"
#include "model/document.h"

namespace kelvane {

// The one way the editor changes a document: every change is a DocumentCommand on the
// document's undo stack. The document's modified flag is the stack's clean state: undoing
// back to what was saved clears it. It belongs beside the document, for as long as the
// document is open: the views and dialogs use it, none owns it. New and Open (the document's
// reset) empty the stack.
class DocumentEditor : public QObject, private DocumentObserver {
    Q_OBJECT
  public:
    explicit DocumentEditor(CKelvaneDoc& doc, QObject* parent = nullptr);
    ~DocumentEditor() override;

    CKelvaneDoc& Document() const { return doc_; }
    QUndoStack& Stack() { return stack_; }

    // Applies the command's change and puts it on the stack as one undo step. Returns the
    // command (owned by the stack), or nullptr when the change cannot be made (nothing
    // changed, nothing pushed).
    DocumentCommand* Push(std::unique_ptr<DocumentCommand> command);
    // Builds and pushes a command of type C from its arguments (after the document).
    template <typename C, typename... Args> C* Make(Args&&... args) {
        return static_cast<C*>(Push(std::make_unique<C>(doc_, std::forward<Args>(args)...)));
    }

    // Applies change and pushes it as one step, which merges into the step below it while
    // both carry the same run key (ChangeRunCommand); kNoRun makes a step of its own. False
    // when the change cannot be made (nothing changed, nothing pushed).
    bool PushRun(std::unique_ptr<DocumentChange> change, const QString& text, int runKey);

    // New or Open: the stack starts empty and clean.
    void Reset();
    // After a save: the present state is the saved one.
    void MarkSaved();
    // A document that was never saved as it is (an imported script): no state of the stack
    // is the saved one until the next save.
    void MarkUnsaved();

  signals:
    // The document changed through the stack (push, undo, redo) or its clean state did.
    void changed();

  private:
    // What the stack held belongs to the presentation that went.
    void DocumentReset() override;
    void FollowCleanState();

    CKelvaneDoc& doc_;
    QUndoStack stack_;
};

} // namespace kelvane
