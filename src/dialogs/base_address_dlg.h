#pragma once
#include <QDialog>
#include <memory>
#include <string>

namespace Ui {
class BaseAddressDlg;
}

namespace kelvane {

// A local base address that is not empty and lacks a trailing "/" or "\" gets one: "\" when
// the address already holds a backslash, otherwise "/".
std::string NormaliseLocalBase(std::string local);
// A remote base address that is not empty and does not end in "/" gets "/".
std::string NormaliseRemoteBase(std::string remote);

// "Set Base Addresses": the local and the remote base address of the presentation. OK
// takes both as typed, adds the trailing separator and shows the result in the fields.
class CBaseAddressDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CBaseAddressDlg(QWidget* parent);
    ~CBaseAddressDlg() override;

    void SetLocal(const std::string& local);
    void SetRemote(const std::string& remote);
    // As typed until OK, normalised after it.
    std::string Local() const;
    std::string Remote() const;

    void accept() override;

  private:
    std::unique_ptr<Ui::BaseAddressDlg> ui_;
};

} // namespace kelvane
