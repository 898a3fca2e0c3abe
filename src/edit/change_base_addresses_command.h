#pragma once
#include <QCoreApplication>

#include "edit/document_command.h"

namespace kelvane {

// Sets the base addresses and rebases the clips in the same step.
class ChangeBaseAddressesCommand : public DocumentCommand {
    Q_DECLARE_TR_FUNCTIONS(ChangeBaseAddressesCommand)
  public:
    ChangeBaseAddressesCommand(CKelvaneDoc& doc, std::string local, std::string remote,
                               const QString& text = QString());
};

} // namespace kelvane
