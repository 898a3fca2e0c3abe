#pragma once
#include <QCoreApplication>

#include "edit/document_command.h"

namespace kelvane {

// Inserts nodes (a node or whole subtrees) at a row of a parent.
class InsertNodesCommand : public DocumentCommand {
    Q_DECLARE_TR_FUNCTIONS(InsertNodesCommand)
  public:
    InsertNodesCommand(CKelvaneDoc& doc, NodeId parent, uint32_t row,
                       std::vector<NodeRecord> records, const QString& text = QString());
    const std::vector<NodeId>& Tops() const { return static_cast<InsertNodes&>(Change()).Tops(); }
};

} // namespace kelvane
