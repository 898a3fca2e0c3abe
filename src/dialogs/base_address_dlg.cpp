/*
 * Lets the user edit a local and a remote base address and brings both to a form that ends in a
 * separator. The setters fill the fields and the getters read them back; the fields themselves are
 * the only storage, so accept() writes the normalised text into them before it closes the dialog.
 */
#include "dialogs/base_address_dlg.h"

#include "dialogs/dialog_checks.h"
#include "dialogs/dialog_util.h"
#include "ui_base_address_dlg.h"

namespace kelvane {

// An empty address stays empty instead of becoming the root "/". "C:\media" becomes "C:\media\",
// and "media" becomes "media/".
std::string NormaliseLocalBase(std::string local) {
    if (local.empty())
        return local;
    const char last = local.back();
    if (last == '/' || last == '\\')
        return local;
    // Keep to the kind of separator the address already uses.
    local.push_back(local.find('\\') != std::string::npos ? '\\' : '/');
    return local;
}

std::string NormaliseRemoteBase(std::string remote) {
    if (!remote.empty() && remote.back() != '/')
        remote.push_back('/');
    return remote;
}

CBaseAddressDlg::CBaseAddressDlg(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::BaseAddressDlg>()) {
    ui_->setupUi(this);
    SetUpOkCancel(this, ui_->buttonBox);
    SetFieldMargins(ui_->localEdit);
    SetFieldMargins(ui_->remoteEdit);
}

// Defined here because unique_ptr needs the complete Ui class to delete it.
CBaseAddressDlg::~CBaseAddressDlg() = default;

void CBaseAddressDlg::SetLocal(const std::string& local) {
    ui_->localEdit->setText(QString::fromUtf8(local));
}

void CBaseAddressDlg::SetRemote(const std::string& remote) {
    ui_->remoteEdit->setText(QString::fromUtf8(remote));
}

std::string CBaseAddressDlg::Local() const {
    return ui_->localEdit->text().toStdString();
}

std::string CBaseAddressDlg::Remote() const {
    return ui_->remoteEdit->text().toStdString();
}

void CBaseAddressDlg::accept() {
    // Both fields are checked before either is changed, and the first one refused stops the check,
    // so one message appears at a time.
    if (!RefuseControlCharacters(this, ui_->localEdit, ui_->localEdit->text(),
                                 tr("local base address")) ||
        !RefuseControlCharacters(this, ui_->remoteEdit, ui_->remoteEdit->text(),
                                 tr("remote base address")))
        return;
    ui_->localEdit->setText(QString::fromUtf8(NormaliseLocalBase(Local())));
    ui_->remoteEdit->setText(QString::fromUtf8(NormaliseRemoteBase(Remote())));
    QDialog::accept();
}

} // namespace kelvane
