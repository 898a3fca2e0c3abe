/*
 * Undoes and redoes edits that already stand in the document by walking a list of changes
 * backwards or forwards. Merging lengthens that list, so one undo covers a whole run.
 */
#include "view/layout_command.h"

namespace kelvane {

LayoutChangeCommand::LayoutChangeCommand(CKelvaneDoc& doc, std::unique_ptr<DocumentChange> applied,
                                         const QString& text, int mergeKey)
    : doc_(doc), mergeKey_(mergeKey) {
    setText(text);
    changes_.push_back(std::move(applied));
}

void LayoutChangeCommand::undo() {
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it)
        (*it)->Revert(doc_);
}

void LayoutChangeCommand::redo() {
    if (firstRedo_) {
        firstRedo_ = false;
        return;
    }
    for (auto& change : changes_)
        change->Apply(doc_);
}

bool LayoutChangeCommand::mergeWith(const QUndoCommand* other) {
    if (mergeKey_ == kNoMerge || other->id() != id())
        return false;
    const auto* next = static_cast<const LayoutChangeCommand*>(other);
    // The shared pointers are copied, so the changes outlive the other command, which the undo
    // stack deletes after a merge.
    changes_.insert(changes_.end(), next->changes_.begin(), next->changes_.end());
    return true;
}

} // namespace kelvane
