/*
 * Hands the node, its new parent and its new row to a MoveSubtree change, titled "Move" unless
 * text is given.
 */
#include "edit/move_subtree_command.h"

namespace kelvane {

MoveSubtreeCommand::MoveSubtreeCommand(CKelvaneDoc& doc, NodeId node, NodeId newParent,
                                       uint32_t newRow, const QString& text)
    : DocumentCommand(doc, std::make_unique<MoveSubtree>(node, newParent, newRow),
                      text.isEmpty() ? tr("Move") : text) {}

} // namespace kelvane
