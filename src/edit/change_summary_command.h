#pragma once
#include <QCoreApplication>

#include "edit/document_command.h"

namespace kelvane {

// Sets the summary texts; recorded also when nothing changed, so that the sheet's OK marks the
// document modified.
class ChangeSummaryCommand : public DocumentCommand {
    Q_DECLARE_TR_FUNCTIONS(ChangeSummaryCommand)
  public:
    ChangeSummaryCommand(CKelvaneDoc& doc, SummaryTexts texts, const QString& text = QString());
};

} // namespace kelvane
