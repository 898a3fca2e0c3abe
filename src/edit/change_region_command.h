#pragma once
#include <QCoreApplication>

#include "edit/document_command.h"

namespace kelvane {

// Changes a region; a rename relabels its clips in the same step.
class ChangeRegionCommand : public DocumentCommand {
    Q_DECLARE_TR_FUNCTIONS(ChangeRegionCommand)
  public:
    ChangeRegionCommand(CKelvaneDoc& doc, NodeId regionNode, CSmilRegion edited,
                        const QString& text = QString());
};

} // namespace kelvane
