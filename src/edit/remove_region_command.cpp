/*
 * Gives a RemoveRegion change for the region node its undoable form, titled "Delete Region" by
 * default.
 */
#include "edit/remove_region_command.h"

namespace kelvane {

RemoveRegionCommand::RemoveRegionCommand(CKelvaneDoc& doc, NodeId regionNode, const QString& text)
    : DocumentCommand(doc, std::make_unique<RemoveRegion>(regionNode),
                      text.isEmpty() ? tr("Delete Region") : text) {}

} // namespace kelvane
