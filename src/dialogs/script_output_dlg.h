#pragma once
#include <QDialog>
#include <memory>

#include "script/script_options.h"

namespace Ui {
class ScriptOutputDlg;
}

namespace kelvane {

class SettingsStore;

// "Define Script Output": indent level, verbose output, colour names, time format (shown
// only) and metafile generation. The values are read from section "Script" when the dialog
// is first shown and written back, in their order, on OK.
class CScriptOutputDlg : public QDialog {
    Q_OBJECT
  public:
    CScriptOutputDlg(SettingsStore& store, QWidget* parent);
    ~CScriptOutputDlg() override;

    // The values read at opening; after OK the ones the user chose.
    const ScriptOptions& Options() const { return options_; }

    void accept() override;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void Initialise();

    std::unique_ptr<Ui::ScriptOutputDlg> ui_;
    SettingsStore& store_;
    ScriptOptions options_;
    bool initialised_ = false;
};

} // namespace kelvane
