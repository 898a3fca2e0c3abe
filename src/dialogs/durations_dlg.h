#pragma once
#include <QDialog>
#include <cstdint>
#include <memory>

namespace Ui {
class DurationsDlg;
}

namespace kelvane {

class SettingsStore;

// The durations new Text and Image clips get, remembered in section "Duration".
struct DefaultDurations {
    uint32_t text = 10000;
    uint32_t image = 10000;
    // Reads "Image" then "Text" (default 10000 each; a stored 0 stays 0).
    static DefaultDurations Load(const SettingsStore& store);
};

// "Set Default Durations": the text and image durations in milliseconds.
//
// An incoming 0 is replaced by the stored value when the dialog is first shown. The
// spinners run from 100 to 60000 in steps of 100; typed values are not limited. On OK the
// image and the text duration are written to section "Duration", keys "Image" and "Text".
class CDurationsDlg : public QDialog {
    Q_OBJECT
  public:
    CDurationsDlg(SettingsStore& store, QWidget* parent);
    ~CDurationsDlg() override;

    void SetTextDuration(uint32_t ms) { text_ = ms; }
    void SetImageDuration(uint32_t ms) { image_ = ms; }
    uint32_t TextDuration() const { return text_; }
    uint32_t ImageDuration() const { return image_; }

    void accept() override;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void Initialise();

    std::unique_ptr<Ui::DurationsDlg> ui_;
    SettingsStore& store_;
    uint32_t text_ = 0;
    uint32_t image_ = 0;
    bool initialised_ = false;
};

} // namespace kelvane
