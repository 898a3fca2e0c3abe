#include "edit/change_region_command.h"

namespace kelvane {

ChangeRegionCommand::ChangeRegionCommand(CKelvaneDoc& doc, NodeId regionNode, CSmilRegion edited,
                                         const QString& text)
    : DocumentCommand(doc, std::make_unique<ChangeRegion>(regionNode, std::move(edited)),
                      text.isEmpty() ? tr("Edit Region") : text) {}

} // namespace kelvane
