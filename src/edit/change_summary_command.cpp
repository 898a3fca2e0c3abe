#include "edit/change_summary_command.h"

namespace kelvane {

ChangeSummaryCommand::ChangeSummaryCommand(CKelvaneDoc& doc, SummaryTexts texts,
                                           const QString& text)
    : DocumentCommand(doc, std::make_unique<ChangeSummary>(std::move(texts)),
                      text.isEmpty() ? tr("Properties") : text) {}

} // namespace kelvane
