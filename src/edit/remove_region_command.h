#pragma once
#include <QCoreApplication>

#include "edit/document_command.h"

namespace kelvane {

// Deletes a region node with its record.
class RemoveRegionCommand : public DocumentCommand {
    Q_DECLARE_TR_FUNCTIONS(RemoveRegionCommand)
  public:
    RemoveRegionCommand(CKelvaneDoc& doc, NodeId regionNode, const QString& text = QString());
};

} // namespace kelvane
