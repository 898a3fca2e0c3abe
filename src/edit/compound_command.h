#pragma once
#include <QCoreApplication>

#include "edit/document_command.h"

namespace kelvane {

// Several changes as one undo step (Cut, a drop of several files, a paste that brings its
// regions along). Parts are applied as they are added, so a later part may use what an
// earlier one made; the command is then pushed already applied.
class CompoundCommand : public DocumentCommand {
    Q_DECLARE_TR_FUNCTIONS(CompoundCommand)
  public:
    CompoundCommand(CKelvaneDoc& doc, const QString& text);
    // Applies the change now and keeps it as a part; false (nothing kept) when it cannot be
    // applied.
    bool AddApplied(std::unique_ptr<DocumentChange> change);
    bool Empty() const { return static_cast<CompositeChange&>(Change()).Empty(); }
    // Reverts every part applied so far (a step given up half-way).
    void Abandon();
};

} // namespace kelvane
