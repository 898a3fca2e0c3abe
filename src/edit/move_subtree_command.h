#pragma once
#include <QCoreApplication>

#include "edit/document_command.h"

namespace kelvane {

// Moves a node with its subtree.
class MoveSubtreeCommand : public DocumentCommand {
    Q_DECLARE_TR_FUNCTIONS(MoveSubtreeCommand)
  public:
    MoveSubtreeCommand(CKelvaneDoc& doc, NodeId node, NodeId newParent, uint32_t newRow,
                       const QString& text = QString());
};

} // namespace kelvane
