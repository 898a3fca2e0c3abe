#include "dialogs/publish_remotely_dlg.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QShowEvent>
#include <QThread>
#include <atomic>

#include "base/qstring_bytes.h"
#include "base/settings_store_iface.h"
#include "dialogs/dialog_util.h"
#include "model/document.h"
#include "ui_publish_remotely_dlg.h"

namespace kelvane {

namespace {

constexpr const char* kSection = "FTP";

// Overwrites a secret before its memory is given back.
void Wipe(std::string& s) {
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

} // namespace

CPublishRemotelyDlg::CPublishRemotelyDlg(SettingsStore& store, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::PublishRemotelyDlg>()), store_(store) {
    ui_->setupUi(this);
    SetUpOkCancel(this, ui_->buttonBox);
    for (QLineEdit* e : {ui_->serverEdit, ui_->dirEdit, ui_->userEdit, ui_->passwordEdit})
        SetFieldMargins(e);
    // OK before Cancel, whatever order the platform lays the buttons out in.
    QPushButton* ok = ui_->buttonBox->button(QDialogButtonBox::Ok);
    QPushButton* cancel = ui_->buttonBox->button(QDialogButtonBox::Cancel);
    QWidget::setTabOrder(ui_->passwordEdit, ok);
    QWidget::setTabOrder(ok, cancel);

    ui_->serverEdit->setText(FromBytes(store_.GetProfileString(kSection, "Server")));
    ui_->dirEdit->setText(FromBytes(store_.GetProfileString(kSection, "Dir")));
    ui_->userEdit->setText(FromBytes(store_.GetProfileString(kSection, "User")));
    SetRemoteName(remoteName_);
}

CPublishRemotelyDlg::~CPublishRemotelyDlg() = default;

void CPublishRemotelyDlg::SetRemoteName(const std::string& name) {
    remoteName_ = name;
    ui_->fileNameText->setText(FromBytes(name + ".smi"));
}

void CPublishRemotelyDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (focusSet_)
        return;
    focusSet_ = true;
    QLineEdit* first = ui_->passwordEdit;
    if (ui_->serverEdit->text().isEmpty())
        first = ui_->serverEdit;
    else if (ui_->userEdit->text().isEmpty())
        first = ui_->userEdit;
    first->setFocus(Qt::OtherFocusReason);
}

void CPublishRemotelyDlg::accept() {
    if (uploading_)
        return;
    // A user name or password typed into the server field would be stored with the account:
    // it is refused before anything is stored or sent, and the dialog stays for a correction.
    if (ServerFieldHoldsCredentials(ToBytes(ui_->serverEdit->text()))) {
        FtpResult refused;
        refused.errorText = CredentialsInServerFieldText();
        QMessageBox::critical(this, QString::fromLatin1(kAppTitle),
                              FromBytes(FtpErrorMessage(refused)));
        ui_->serverEdit->setFocus(Qt::OtherFocusReason);
        ui_->serverEdit->selectAll();
        return;
    }
    FtpUploadRequest request;
    request.server = ToBytes(ui_->serverEdit->text());
    request.directory = ToBytes(ui_->dirEdit->text());
    request.user = ToBytes(ui_->userEdit->text());
    request.password = ToBytes(ui_->passwordEdit->text());
    ui_->passwordEdit->clear();
    request.localFile = localFile_;
    request.remoteName = remoteName_ + ".smi";
    request.connectTimeoutSeconds = timeoutSeconds_;

    // The account is remembered before connecting, whatever comes of the upload; the
    // password never is.
    store_.WriteProfileString(kSection, "Server", request.server);
    store_.WriteProfileString(kSection, "Dir", request.directory);
    store_.WriteProfileString(kSection, "User", request.user);

    uploading_ = true;
    ui_->buttonBox->setEnabled(false);
    result_ = RunUpload(request);
    Wipe(request.password);
    ui_->buttonBox->setEnabled(true);
    uploading_ = false;
    uploaded_ = result_.ok;

    if (!result_.ok && !result_.cancelled)
        QMessageBox::critical(this, QString::fromLatin1(kAppTitle),
                              FromBytes(FtpErrorMessage(result_)));
    QDialog::accept();
}

void CPublishRemotelyDlg::reject() {
    // The window stays while a transfer runs; the progress dialog's Cancel ends it.
    if (uploading_)
        return;
    QDialog::reject();
}

FtpResult CPublishRemotelyDlg::RunUpload(const FtpUploadRequest& request) {
    std::atomic<bool> cancel{false};
    FtpResult result;

    QProgressDialog progress(this);
    progress.setWindowTitle(windowTitle());
    progress.setLabelText(
        tr("Uploading %1 to %2...").arg(FromBytes(request.remoteName), FromBytes(request.server)));
    progress.setCancelButtonText(QStringLiteral("Cancel"));
    progress.setRange(0, 0); // no measure of progress: a busy bar
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setWindowModality(Qt::ApplicationModal);
    // Cancel hides the progress dialog; the transfer notices the flag within a second.
    connect(&progress, &QProgressDialog::canceled, &progress, [&cancel] { cancel.store(true); });

    // The transfer runs on its own thread so that the window keeps answering; this thread
    // waits in an event loop until it is over.
    QEventLoop loop;
    std::unique_ptr<QThread> worker(
        QThread::create([&request, &cancel, &result] { result = UploadFile(request, &cancel); }));
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    worker->start();
    progress.show();
    loop.exec();
    worker->wait();
    QGuiApplication::restoreOverrideCursor();
    return result;
}

} // namespace kelvane
