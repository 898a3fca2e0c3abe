#include "edit/add_region_command.h"

namespace kelvane {

AddRegionCommand::AddRegionCommand(CKelvaneDoc& doc, CSmilRegion region, NodeId parent,
                                   uint32_t row, const QString& text)
    : DocumentCommand(doc, std::make_unique<AddRegion>(std::move(region), parent, row),
                      text.isEmpty() ? tr("Insert Region") : text) {}

} // namespace kelvane
