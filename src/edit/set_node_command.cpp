/*
 * Moves the new node value into a SetNode change; the title is "Edit" when text is empty.
 */
#include "edit/set_node_command.h"

namespace kelvane {

SetNodeCommand::SetNodeCommand(CKelvaneDoc& doc, NodeId node, PresentationNode value,
                               const QString& text)
    : DocumentCommand(doc, std::make_unique<SetNode>(node, std::move(value)),
                      text.isEmpty() ? tr("Edit") : text) {}

} // namespace kelvane
