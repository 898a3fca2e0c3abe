#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "publish/ftp_client.h"

namespace Ui {
class PublishRemotelyDlg;
}

namespace kelvane {

class SettingsStore;

// "Publish Remotely": the FTP account for one upload of the script.
//
// The server, directory and user name come from the settings store (section "FTP", keys
// "Server", "Dir", "User") when the dialog is made; the password is asked for every time and
// never stored. The focus starts in the server field when no server is stored, else in the
// user-name field when no user name is stored, else in the password field.
//
// OK writes the server, directory and user name to the store (before connecting, whatever
// the outcome), then uploads the local file as the remote name + ".smi" on a worker thread
// behind a modal progress dialog whose Cancel abandons the transfer; the window keeps
// answering meanwhile. A failed upload is shown in a message box with an error icon
// ("FTP Error:\n" and the error's text). The dialog then closes with OK, after success and
// failure alike. The server field takes "host", "host:port", "ftp://host[:port]" and
// "ftps://host[:port]" (FTP over TLS) and is stored as typed; a server field holding a user
// name or password ("ftp://user:password@host") is refused with an FTP error before anything
// is stored or sent, and the dialog stays open.
class CPublishRemotelyDlg : public QDialog {
    Q_OBJECT
  public:
    CPublishRemotelyDlg(SettingsStore& store, QWidget* parent);
    ~CPublishRemotelyDlg() override;

    // The script's name on the server without ".smi"; shown as the file name.
    void SetRemoteName(const std::string& name);
    // The full path of the file to upload.
    void SetLocalFile(const std::string& path) { localFile_ = path; }
    // How long connecting and each wait for the server may take (30 s unless set).
    void SetTimeoutSeconds(long seconds) { timeoutSeconds_ = seconds; }

    const std::string& RemoteName() const { return remoteName_; }
    const std::string& LocalFile() const { return localFile_; }
    // The outcome of the last upload (not ok before one ran).
    const FtpResult& LastResult() const { return result_; }
    bool Uploaded() const { return uploaded_; }

    void accept() override;
    void reject() override;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    FtpResult RunUpload(const FtpUploadRequest& request);

    std::unique_ptr<Ui::PublishRemotelyDlg> ui_;
    SettingsStore& store_;
    std::string remoteName_;
    std::string localFile_;
    long timeoutSeconds_ = 30;
    FtpResult result_;
    bool uploaded_ = false;
    bool uploading_ = false;
    bool focusSet_ = false;
};

} // namespace kelvane
