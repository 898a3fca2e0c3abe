#pragma once
#include <QCoreApplication>

#include "edit/document_command.h"

namespace kelvane {

// Sets summary texts (those the edits set, or all six); undone, the summary is stored as it
// was before, byte for byte. Recorded also when nothing changed, so that the sheet's OK marks the
// document modified.
class ChangeSummaryCommand : public DocumentCommand {
    Q_DECLARE_TR_FUNCTIONS(ChangeSummaryCommand)
  public:
    ChangeSummaryCommand(CKelvaneDoc& doc, SummaryEdits edits, const QString& text = QString());
    // Every one of the six texts set.
    ChangeSummaryCommand(CKelvaneDoc& doc, const SummaryTexts& texts,
                         const QString& text = QString());
};

} // namespace kelvane
