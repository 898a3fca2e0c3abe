/*
 * Asks for the player's size and colour, starting from the caller's values or, where one is unset,
 * from the settings store. The setters fill members, the first show copies them into the widgets,
 * and accept() checks the size before it updates the members and the store. The colour takes a
 * shorter path: the picker changes color_ directly and the text field only displays it.
 */
#include "dialogs/player_dlg.h"

#include <QMessageBox>
#include <QPushButton>

#include "base/settings_store_iface.h"
#include "dialogs/color_picker_dlg.h"
#include "dialogs/dialog_checks.h"
#include "dialogs/dialog_util.h"
#include "ui_player_dlg.h"

namespace kelvane {

CPlayerDlg::CPlayerDlg(SettingsStore& store, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::PlayerDlg>()), store_(store) {
    ui_->setupUi(this);
    SetUpOkCancel(this, ui_->buttonBox);
    SetFieldMargins(ui_->colorEdit);
    ShowColorSwatch(ui_->colorEdit);
    connect(ui_->selectButton, &QPushButton::clicked, this, [this] { OnSelectColor(); });
}

CPlayerDlg::~CPlayerDlg() = default;

void CPlayerDlg::showEvent(QShowEvent* e) {
    if (!initialised_)
        Initialise();
    QDialog::showEvent(e);
}

void CPlayerDlg::Initialise() {
    // Zero means "not set", so only then is the store asked; a width of 640 from the caller is
    // kept whatever the store holds.
    if (width_ == 0)
        width_ = static_cast<uint32_t>(store_.GetProfileInt("Player", "Width", 320));
    if (height_ == 0)
        height_ = static_cast<uint32_t>(store_.GetProfileInt("Player", "Height", 213));
    if (color_ == kNoColor)
        color_ = static_cast<ColorValue>(store_.GetProfileInt("Player", "Color", 0));

    // A size outside the spinner ranges is shown as stored; the spinner brings it back into
    // range at the first step.
    ui_->widthSpin->setRange(10, 1024);
    ui_->widthSpin->setValue(width_);
    ui_->heightSpin->setRange(10, 768);
    ui_->heightSpin->setValue(height_);
    ui_->colorEdit->setText(QString::fromUtf8(FormatColor(color_)));
    initialised_ = true;
}

void CPlayerDlg::OnSelectColor() {
    CColorPickerDlg picker(this);
    picker.SetColor(color_);
    if (picker.exec() != QDialog::Accepted)
        return;
    // The new colour is in the member at once but reaches the store only in accept(). If the
    // player dialog is then cancelled, the caller has to ignore Color().
    color_ = picker.Color();
    ui_->colorEdit->setText(QString::fromUtf8(FormatColor(color_)));
}

void CPlayerDlg::accept() {
    // The sizes stay in locals until the checks are over, so staying open leaves width_, height_
    // and the store as they were.
    const uint32_t w = ui_->widthSpin->value();
    const uint32_t h = ui_->heightSpin->value();
    // One side below its minimum is enough: with a minimum of 300 by 200, a size of 320 by 180
    // asks because 180 < 200. The initial minimum of 0 by 0 never asks.
    if (w < minWidth_ || h < minHeight_) {
        const auto answer =
            QMessageBox::question(this, windowTitle(), QString::fromUtf8(kClipQuestion),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    for (UInt32SpinBox* f : {ui_->widthSpin, ui_->heightSpin}) {
        if (!RequireNumber(this, f))
            return;
    }
    width_ = w;
    height_ = h;
    store_.WriteProfileInt("Player", "Width", static_cast<int>(width_));
    store_.WriteProfileInt("Player", "Height", static_cast<int>(height_));
    store_.WriteProfileInt("Player", "Color", static_cast<int>(color_));
    QDialog::accept();
}

} // namespace kelvane
