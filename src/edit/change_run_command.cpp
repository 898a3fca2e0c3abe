#include "edit/change_run_command.h"

namespace kelvane {

ChangeRunCommand::ChangeRunCommand(CKelvaneDoc& doc, std::unique_ptr<DocumentChange> applied,
                                   const QString& text, int runKey)
    : doc_(doc), runKey_(runKey) {
    setText(text);
    changes_.push_back(std::move(applied));
}

void ChangeRunCommand::undo() {
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it)
        (*it)->Revert(doc_);
}

void ChangeRunCommand::redo() {
    if (firstRedo_) {
        firstRedo_ = false;
        return;
    }
    for (auto& change : changes_)
        change->Apply(doc_);
}

bool ChangeRunCommand::mergeWith(const QUndoCommand* other) {
    if (runKey_ == kNoRun || other->id() != id())
        return false;
    const auto* next = static_cast<const ChangeRunCommand*>(other);
    changes_.insert(changes_.end(), next->changes_.begin(), next->changes_.end());
    return true;
}

} // namespace kelvane
