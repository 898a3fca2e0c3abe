#include "view/remote_publish_command.h"

#include <QMessageBox>
#include <QWidget>

#include "dialogs/document_commands.h"
#include "dialogs/publish_remotely_dlg.h"
#include "model/document.h"
#include "script/metafile.h"
#include "script/settings_store_iface.h"

namespace kelvane {

namespace {

// The command's dialogs, owned by the main window.
class DialogUi : public RemotePublishUi {
  public:
    DialogUi(QWidget* parent, CKelvaneDoc& doc, SettingsStore& store)
        : parent_(parent), doc_(doc), store_(store) {}

    bool EditPlayerAttributes() override {
        return kelvane::EditPlayerAttributes(parent_, doc_, store_);
    }

    void RunFtpDialog(const std::string& remoteName, const std::string& localFile) override {
        CPublishRemotelyDlg dlg(store_, parent_);
        dlg.SetRemoteName(remoteName);
        dlg.SetLocalFile(localFile);
        dlg.exec();
        // OK stored the account the upload used.
        if (dlg.Uploaded())
            uploadedTo = store_.GetProfileString("FTP", "Server") +
                         NormalizeRemoteDir(store_.GetProfileString("FTP", "Dir")) + remoteName +
                         ".smi";
    }

    std::string uploadedTo;

  private:
    QWidget* parent_;
    CKelvaneDoc& doc_;
    SettingsStore& store_;
};

} // namespace

RemotePublishResult PublishRemotely(QWidget* parent, CKelvaneDoc& doc, PresentationTree& tree,
                                    SettingsStore& store, const RemotePublishOptions& options,
                                    std::string* uploadedTo) {
    DialogUi ui(parent, doc, store);
    RemotePublishResult result = PublishRemotely(ui, doc, tree, store, options);
    if (uploadedTo)
        *uploadedTo =
            result.outcome == RemotePublishOutcome::Failed ? std::string() : ui.uploadedTo;
    if (result.outcome == RemotePublishOutcome::Failed)
        QMessageBox::critical(parent, QString::fromLatin1(kAppTitle),
                              QString::fromUtf8(result.error));
    return result;
}

} // namespace kelvane
