/*
 * Wraps a RemoveSubtree change for one node; an empty text gives the title "Delete".
 */
#include "edit/remove_subtree_command.h"

namespace kelvane {

RemoveSubtreeCommand::RemoveSubtreeCommand(CKelvaneDoc& doc, NodeId node, const QString& text)
    : DocumentCommand(doc, std::make_unique<RemoveSubtree>(node),
                      text.isEmpty() ? tr("Delete") : text) {}

} // namespace kelvane
