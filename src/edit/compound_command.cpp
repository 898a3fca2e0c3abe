/*
 * Collects changes in one CompositeChange: AddApplied applies and stores each part, and Abandon
 * reverts through the same object that undo uses.
 */
#include "edit/compound_command.h"

namespace kelvane {

CompoundCommand::CompoundCommand(CKelvaneDoc& doc, const QString& text)
    : DocumentCommand(doc, std::make_unique<CompositeChange>(), text) {}

bool CompoundCommand::AddApplied(std::unique_ptr<DocumentChange> change) {
    return static_cast<CompositeChange&>(Change()).ApplyAndAdd(Document(), std::move(change));
}

void CompoundCommand::Abandon() {
    Change().Revert(Document());
}

} // namespace kelvane
