/*
 * Builds an InsertNodes change from a parent, a row and the records moved into it; an empty text
 * becomes the translated "Insert".
 */
#include "edit/insert_nodes_command.h"

namespace kelvane {

InsertNodesCommand::InsertNodesCommand(CKelvaneDoc& doc, NodeId parent, uint32_t row,
                                       std::vector<NodeRecord> records, const QString& text)
    : DocumentCommand(doc, std::make_unique<InsertNodes>(parent, row, std::move(records)),
                      text.isEmpty() ? tr("Insert") : text) {}

} // namespace kelvane
