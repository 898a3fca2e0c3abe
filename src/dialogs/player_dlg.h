#pragma once
#include <QDialog>
#include <cstdint>
#include <memory>

#include "model/region.h"

namespace Ui {
class PlayerDlg;
}

namespace kelvane {

class SettingsStore;

// The question asked when the new player size clips a region.
inline constexpr const char* kClipQuestion =
    "The new dimensions will clip\nat least one of the regions defined.\n\n"
    "Would you still like to continue?\n";

// "Set Player Attributes": the player's width, height and colour.
//
// Inputs that are not set (width 0, height 0, kNoColor) are taken from the settings store,
// section "Player" ("Width" 320, "Height" 213, "Color" 0) when the dialog is first shown.
// OK with a size below the minimum asks kClipQuestion; anything but Yes keeps the dialog
// open. On OK the three values are written to section "Player".
class CPlayerDlg : public QDialog {
    Q_OBJECT
  public:
    CPlayerDlg(SettingsStore& store, QWidget* parent);
    ~CPlayerDlg() override;

    void SetWidth(uint32_t w) { width_ = w; }
    void SetHeight(uint32_t h) { height_ = h; }
    void SetColor(ColorValue c) { color_ = c; }
    // The smallest size that clips no region (GetRegionsRight, GetRegionsBottom).
    void SetMinimumSize(uint32_t w, uint32_t h) {
        minWidth_ = w;
        minHeight_ = h;
    }

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    ColorValue Color() const { return color_; }

    void accept() override;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void Initialise();
    void OnSelectColor();

    std::unique_ptr<Ui::PlayerDlg> ui_;
    SettingsStore& store_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    ColorValue color_ = kNoColor;
    uint32_t minWidth_ = 0;
    uint32_t minHeight_ = 0;
    bool initialised_ = false;
};

} // namespace kelvane
