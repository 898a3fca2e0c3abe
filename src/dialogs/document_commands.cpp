/*
 * Runs the three document dialogs as modal questions and turns an accepted answer into a command
 * on the editor. Each function copies the document's current values into a dialog on the stack,
 * waits in exec(), and reads the answer back only after Accepted. Cancel returns false without
 * making a command, so the undo history gets no step.
 */
#include "dialogs/document_commands.h"

#include <QDialog>

#include "dialogs/base_address_dlg.h"
#include "dialogs/player_dlg.h"
#include "dialogs/properties_sheet.h"
#include "edit/change_base_addresses_command.h"
#include "edit/change_player_command.h"
#include "edit/change_summary_command.h"
#include "edit/document_editor.h"
#include "model/document.h"

namespace kelvane {

bool EditPlayerAttributes(QWidget* parent, DocumentEditor& editor, SettingsStore& store) {
    CKelvaneDoc& doc = editor.Document();
    CPlayerDlg dlg(store, parent);
    const PlayerAttributes& p = doc.Player();
    dlg.SetWidth(p.width);
    dlg.SetHeight(p.height);
    dlg.SetColor(p.color);
    // The dialog compares the entered size with this extent in its accept(), so it has to be set
    // before exec().
    dlg.SetMinimumSize(doc.Regions().GetRegionsRight(), doc.Regions().GetRegionsBottom());
    if (dlg.exec() != QDialog::Accepted)
        return false;
    editor.Make<ChangePlayerCommand>(PlayerAttributes{dlg.Height(), dlg.Width(), dlg.Color()});
    return true;
}

bool EditBaseAddresses(QWidget* parent, DocumentEditor& editor) {
    CKelvaneDoc& doc = editor.Document();
    CBaseAddressDlg dlg(parent);
    dlg.SetLocal(doc.LocalBase());
    dlg.SetRemote(doc.RemoteBase());
    if (dlg.exec() != QDialog::Accepted)
        return false;
    editor.Make<ChangeBaseAddressesCommand>(dlg.Local(), dlg.Remote());
    return true;
}

bool EditDocumentProperties(QWidget* parent, DocumentEditor& editor) {
    CKelvaneDoc& doc = editor.Document();
    const SummaryInfo* info = doc.Summary();
    // Without a summary there is nothing to show, and the caller gets the same false as for
    // Cancel.
    if (!info)
        return false;
    CPropertiesSheet sheet(*info, parent);
    if (sheet.exec() != QDialog::Accepted)
        return false;
    editor.Make<ChangeSummaryCommand>(sheet.Edits());
    return true;
}

} // namespace kelvane
