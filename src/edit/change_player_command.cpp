#include "edit/change_player_command.h"

namespace kelvane {

ChangePlayerCommand::ChangePlayerCommand(CKelvaneDoc& doc, PlayerAttributes player,
                                         const QString& text)
    : DocumentCommand(doc, std::make_unique<ChangePlayer>(player),
                      text.isEmpty() ? tr("Player Settings") : text) {}

} // namespace kelvane
