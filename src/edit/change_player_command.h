#pragma once
#include <QCoreApplication>

#include "edit/document_command.h"

namespace kelvane {

// Sets the player attributes, clipping regions where the player shrinks.
class ChangePlayerCommand : public DocumentCommand {
    Q_DECLARE_TR_FUNCTIONS(ChangePlayerCommand)
  public:
    ChangePlayerCommand(CKelvaneDoc& doc, PlayerAttributes player, const QString& text = QString());
};

} // namespace kelvane
