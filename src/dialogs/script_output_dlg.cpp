#include "dialogs/script_output_dlg.h"

#include <QMessageBox>
#include <limits>

#include "base/settings_store_iface.h"
#include "dialogs/dialog_util.h"
#include "ui_script_output_dlg.h"

namespace kelvane {

CScriptOutputDlg::CScriptOutputDlg(SettingsStore& store, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ScriptOutputDlg>()), store_(store) {
    ui_->setupUi(this);
    SetUpOkCancel(this, ui_->buttonBox);
    // Shown but not changeable: the output knows only one time format.
    ui_->timeFormatLabel->setEnabled(false);
    ui_->timeFormatCombo->setEnabled(false);
}

CScriptOutputDlg::~CScriptOutputDlg() = default;

void CScriptOutputDlg::showEvent(QShowEvent* e) {
    if (!initialised_)
        Initialise();
    QDialog::showEvent(e);
}

void CScriptOutputDlg::Initialise() {
    options_ = ScriptOptions::Load(store_);

    ui_->indentSpin->setRange(0, 10);
    ui_->indentSpin->setSingleStep(1);
    if (options_.Indent >= 0) {
        ui_->indentSpin->setValue(static_cast<uint32_t>(options_.Indent));
    } else {
        ui_->indentSpin->clear(); // digits only: a negative value cannot be shown
    }
    ui_->timeFormatCombo->clear();
    ui_->timeFormatCombo->addItems(
        {QStringLiteral("dd:hh:mm:ss.xyz"), QStringLiteral("milliseconds")});
    ui_->timeFormatCombo->setCurrentIndex(options_.TimeFormat);
    ui_->verboseCheck->setChecked(options_.Verbose != 0);
    ui_->useNameCheck->setChecked(options_.UseName != 0);
    ui_->metafileCheck->setChecked(options_.GenRAM != 0);
    initialised_ = true;
}

void CScriptOutputDlg::accept() {
    // The indent is a signed 32-bit value: an empty field or a number beyond its range is
    // not an integer it can hold.
    if (!ui_->indentSpin->hasValue() ||
        ui_->indentSpin->value() > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(kNotIntegerMessage));
        ui_->indentSpin->setFocus(Qt::OtherFocusReason);
        ui_->indentSpin->selectAll();
        return;
    }
    ScriptOptions o;
    o.Indent = static_cast<int32_t>(ui_->indentSpin->value());
    o.TimeFormat = ui_->timeFormatCombo->currentIndex();
    o.Verbose = ui_->verboseCheck->isChecked() ? 1 : 0;
    o.UseName = ui_->useNameCheck->isChecked() ? 1 : 0;
    o.GenRAM = ui_->metafileCheck->isChecked() ? 1 : 0;
    options_ = o;
    options_.Save(store_);
    QDialog::accept();
}

} // namespace kelvane
