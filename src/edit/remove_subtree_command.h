#pragma once
#include <QCoreApplication>

#include "edit/document_command.h"

namespace kelvane {

// Deletes a node with its subtree.
class RemoveSubtreeCommand : public DocumentCommand {
    Q_DECLARE_TR_FUNCTIONS(RemoveSubtreeCommand)
  public:
    RemoveSubtreeCommand(CKelvaneDoc& doc, NodeId node, const QString& text = QString());
};

} // namespace kelvane
