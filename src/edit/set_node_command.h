#pragma once
#include <QCoreApplication>

#include "edit/document_command.h"

namespace kelvane {

// Sets a node's label and data word (what the node editors change).
class SetNodeCommand : public DocumentCommand {
    Q_DECLARE_TR_FUNCTIONS(SetNodeCommand)
  public:
    SetNodeCommand(CKelvaneDoc& doc, NodeId node, PresentationNode value,
                   const QString& text = QString());
};

} // namespace kelvane
