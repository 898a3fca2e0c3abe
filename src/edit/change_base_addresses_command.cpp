#include "edit/change_base_addresses_command.h"

namespace kelvane {

ChangeBaseAddressesCommand::ChangeBaseAddressesCommand(CKelvaneDoc& doc, std::string local,
                                                       std::string remote, const QString& text)
    : DocumentCommand(doc,
                      std::make_unique<ChangeBaseAddresses>(std::move(local), std::move(remote)),
                      text.isEmpty() ? tr("Base Addresses") : text) {}

} // namespace kelvane
