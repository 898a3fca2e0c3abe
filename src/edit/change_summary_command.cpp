/*
 * Wraps a ChangeSummary, built either from chosen edits or from a full set of texts, as an
 * undoable command; an empty text falls back to the translated "Properties", so callers may leave
 * it out.
 */
#include "edit/change_summary_command.h"

namespace kelvane {

ChangeSummaryCommand::ChangeSummaryCommand(CKelvaneDoc& doc, SummaryEdits edits,
                                           const QString& text)
    : DocumentCommand(doc, std::make_unique<ChangeSummary>(std::move(edits)),
                      text.isEmpty() ? tr("Properties") : text) {}

ChangeSummaryCommand::ChangeSummaryCommand(CKelvaneDoc& doc, const SummaryTexts& texts,
                                           const QString& text)
    : DocumentCommand(doc, std::make_unique<ChangeSummary>(texts),
                      text.isEmpty() ? tr("Properties") : text) {}

} // namespace kelvane
