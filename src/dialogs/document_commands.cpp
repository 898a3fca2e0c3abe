#include "dialogs/document_commands.h"

#include <QDialog>

#include "dialogs/base_address_dlg.h"
#include "dialogs/player_dlg.h"
#include "dialogs/properties_sheet.h"
#include "model/document.h"

namespace kelvane {

bool EditPlayerAttributes(QWidget* parent, CKelvaneDoc& doc, SettingsStore& store) {
    CPlayerDlg dlg(store, parent);
    const PlayerAttributes& p = doc.Player();
    dlg.SetWidth(p.width);
    dlg.SetHeight(p.height);
    dlg.SetColor(p.color);
    dlg.SetMinimumSize(doc.Regions().GetRegionsRight(), doc.Regions().GetRegionsBottom());
    if (dlg.exec() != QDialog::Accepted)
        return false;
    doc.ApplyPlayerAttributes(dlg.Width(), dlg.Height(), dlg.Color());
    return true;
}

bool EditBaseAddresses(QWidget* parent, CKelvaneDoc& doc) {
    CBaseAddressDlg dlg(parent);
    dlg.SetLocal(doc.LocalBase());
    dlg.SetRemote(doc.RemoteBase());
    if (dlg.exec() != QDialog::Accepted)
        return false;
    doc.SetBaseAddresses(dlg.Local(), dlg.Remote());
    return true;
}

bool EditDocumentProperties(QWidget* parent, CKelvaneDoc& doc) {
    SummaryInfo* info = doc.Summary();
    if (!info)
        return false;
    CPropertiesSheet sheet(*info, parent);
    if (sheet.exec() != QDialog::Accepted)
        return false;
    doc.SetModifiedFlag(true);
    return true;
}

} // namespace kelvane
