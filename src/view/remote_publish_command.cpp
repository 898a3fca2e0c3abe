/*
 * Runs the remote publishing flow against real dialogs. The free function builds a DialogUi on the
 * stack and passes it to the PublishRemotely overload that takes a RemotePublishUi, which calls
 * back when it needs the player dialog or the upload dialog. The upload leaves its destination in
 * the DialogUi, and the function reads it back once the flow has returned.
 */
#include "view/remote_publish_command.h"

#include <QMessageBox>
#include <QWidget>

#include "base/settings_store_iface.h"
#include "dialogs/document_commands.h"
#include "dialogs/publish_remotely_dlg.h"
#include "edit/document_editor.h"
#include "model/document.h"
#include "script/metafile.h"

namespace kelvane {

namespace {

// The command's dialogs, owned by the main window.
class DialogUi : public RemotePublishUi {
  public:
    DialogUi(QWidget* parent, DocumentEditor& editor, SettingsStore& store)
        : parent_(parent), editor_(editor), store_(store) {}

    bool EditPlayerAttributes() override {
        // The qualified name reaches the free function; unqualified, the member of the same name
        // would hide it.
        return kelvane::EditPlayerAttributes(parent_, editor_, store_);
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

    // Stays empty unless the dialog reports an upload, so a cancelled dialog yields no
    // destination.
    std::string uploadedTo;

  private:
    QWidget* parent_;
    DocumentEditor& editor_;
    SettingsStore& store_;
};

} // namespace

RemotePublishResult PublishRemotely(QWidget* parent, DocumentEditor& editor, SettingsStore& store,
                                    const RemotePublishOptions& options, std::string* uploadedTo) {
    DialogUi ui(parent, editor, store);
    CKelvaneDoc& doc = editor.Document();
    RemotePublishResult result = PublishRemotely(ui, doc, doc.Tree(), store, options);
    // A Failed outcome blanks the destination even when the dialog had already uploaded.
    if (uploadedTo)
        *uploadedTo =
            result.outcome == RemotePublishOutcome::Failed ? std::string() : ui.uploadedTo;
    if (result.outcome == RemotePublishOutcome::Failed)
        QMessageBox::critical(parent, QString::fromLatin1(kAppTitle),
                              QString::fromUtf8(result.error));
    return result;
}

} // namespace kelvane
