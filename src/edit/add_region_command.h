#pragma once
#include <QCoreApplication>

#include "edit/document_command.h"

namespace kelvane {

// Adds a region: its record and its node.
class AddRegionCommand : public DocumentCommand {
    Q_DECLARE_TR_FUNCTIONS(AddRegionCommand)
  public:
    AddRegionCommand(CKelvaneDoc& doc, CSmilRegion region, NodeId parent, uint32_t row,
                     const QString& text = QString());
    NodeId Node() const { return static_cast<AddRegion&>(Change()).Node(); }
};

} // namespace kelvane
