/*
 * Lets the user set the default text and image durations and keeps them in the settings store.
 * Values given through the setters wait in members until the first show, when Initialise() fills
 * the spinners; accept() copies the spinners back and saves. The setters therefore have to be
 * called before the dialog is shown, as a later call no longer reaches the spinners.
 */
#include "dialogs/durations_dlg.h"

#include "base/settings_store_iface.h"
#include "dialogs/dialog_util.h"
#include "ui_durations_dlg.h"

namespace kelvane {

DefaultDurations DefaultDurations::Load(const SettingsStore& store) {
    DefaultDurations d;
    d.image = static_cast<uint32_t>(store.GetProfileInt("Duration", "Image", 10000));
    d.text = static_cast<uint32_t>(store.GetProfileInt("Duration", "Text", 10000));
    return d;
}

CDurationsDlg::CDurationsDlg(SettingsStore& store, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::DurationsDlg>()), store_(store) {
    ui_->setupUi(this);
    SetUpOkCancel(this, ui_->buttonBox);
}

CDurationsDlg::~CDurationsDlg() = default;

void CDurationsDlg::showEvent(QShowEvent* e) {
    // The flag keeps a second show from overwriting what the user has typed with the members'
    // values.
    if (!initialised_)
        Initialise();
    QDialog::showEvent(e);
}

void CDurationsDlg::Initialise() {
    if (image_ == 0)
        image_ = static_cast<uint32_t>(store_.GetProfileInt("Duration", "Image", 10000));
    if (text_ == 0)
        text_ = static_cast<uint32_t>(store_.GetProfileInt("Duration", "Text", 10000));
    for (UInt32SpinBox* f : {ui_->textSpin, ui_->imageSpin}) {
        f->setRange(100, 60000);
        f->setSingleStep(100);
    }
    ui_->textSpin->setValue(text_);
    ui_->imageSpin->setValue(image_);
    initialised_ = true;
}

void CDurationsDlg::accept() {
    // Both fields are checked before either member or the store changes, so a refusal leaves the
    // old pair intact.
    for (UInt32SpinBox* f : {ui_->textSpin, ui_->imageSpin}) {
        if (!RequireNumber(this, f))
            return;
    }
    text_ = ui_->textSpin->value();
    image_ = ui_->imageSpin->value();
    store_.WriteProfileInt("Duration", "Image", static_cast<int>(image_));
    store_.WriteProfileInt("Duration", "Text", static_cast<int>(text_));
    QDialog::accept();
}

} // namespace kelvane
