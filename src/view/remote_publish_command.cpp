#include "view/remote_publish_command.h"

#include <QMessageBox>
#include <QWidget>

#include "dialogs/document_commands.h"
#include "dialogs/publish_remotely_dlg.h"
#include "model/document.h"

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
    }

  private:
    QWidget* parent_;
    CKelvaneDoc& doc_;
    SettingsStore& store_;
};

} // namespace

RemotePublishResult PublishRemotely(QWidget* parent, CKelvaneDoc& doc, PresentationTree& tree,
                                    SettingsStore& store, const RemotePublishOptions& options) {
    DialogUi ui(parent, doc, store);
    RemotePublishResult result = PublishRemotely(ui, doc, tree, store, options);
    if (result.outcome == RemotePublishOutcome::Failed)
        QMessageBox::critical(parent, QString::fromLatin1(kAppTitle),
                              QString::fromUtf8(result.error));
    return result;
}

} // namespace kelvane
