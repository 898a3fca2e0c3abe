#pragma once
#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class EditClipDlg;
class EditElementDlg;
class HyperlinkDlg;
} // namespace Ui

namespace kelvane {

class FileChooser;
class SettingsStore;
class UInt32SpinBox;

// The largest clip-begin or clip-end the clip dialog's spinners reach, in ms.
inline constexpr uint32_t kMaxClipTimeMs = 6400000;
// The largest the dialog accepts at OK: what the node's 16-bit count of 100 ms units holds,
// so that a clip stored with a time beyond the spinners' reach can be confirmed unchanged.
inline constexpr uint32_t kMaxStoredClipTimeMs = 65535u * 100u;

// What the clip dialogs have in common: the region box filled from a region-name list, the
// location shown read-only and changed by Browse through the remembering file chooser, and
// the OK button that waits for a region when one is required.
//
// The inputs are set before exec(); the controls are filled when the dialog is first shown.
// The outputs hold the inputs until the dialog is accepted, so after Cancel they read back as
// passed in.
class CClipDlgBase : public QDialog {
    Q_OBJECT
  public:
    ~CClipDlgBase() override;

    // Inputs and outputs.
    void SetRegion(std::string region) { region_ = std::move(region); }
    const std::string& Region() const { return region_; }
    void SetLocation(std::string location) { location_ = std::move(location); }
    const std::string& Location() const { return location_; }

    // Inputs.
    void SetCaption(std::string caption) { caption_ = std::move(caption); }
    void SetSettingsKey(std::string key) { settingsKey_ = std::move(key); }
    void SetFilter(std::string filter) { filter_ = std::move(filter); }
    // "|" followed by each region name and "|" (RegionList::GetRegionNameList).
    void SetRegionNameList(std::string list) { regionNameList_ = std::move(list); }
    // The base the caller removes from the front of a browsed path before it stores the
    // location; Browse checks what is left for the clip label's separator. Empty: the whole
    // path is stored.
    void SetLocalBase(std::string base) { localBase_ = std::move(base); }

    // The names of a region-name list, left to right.
    static QStringList SplitRegionNameList(const std::string& list);

  protected:
    CClipDlgBase(SettingsStore& store, FileChooser& chooser, QWidget* parent);

    // Called by the concrete dialog after its form is set up.
    void AttachControls(QComboBox* regionBox, QLineEdit* locationField, QPushButton* browse);
    // Fills the region box and the location field and sets OK by the region rule.
    void FillCommonControls(bool regionRequired);
    // Reads the region box; false (with a message, the focus on the box) when the typed text
    // could not be told apart from a clip label's separator.
    bool ReadRegion(std::string& region);
    // Reads a number field; false (with a message, the focus on the field) when it holds no
    // number or one above `maximum`.
    bool ReadNumber(UInt32SpinBox* field, uint32_t maximum, uint32_t& value);
    // Takes the region read at OK; the location becomes the path last chosen with Browse, or
    // stays as passed in (the field is read-only, so nothing typed is lost).
    void CommitCommon(std::string region);
    QPushButton* OkButton() const;
    void showEvent(QShowEvent* e) override;
    virtual void Initialise() = 0;

  private:
    void OnBrowse();
    // OK waits for a region when one is required; the line under the fields says so.
    void ShowRegionReason(bool hasRegion);

    SettingsStore& store_;
    FileChooser& chooser_;
    QComboBox* regionBox_ = nullptr;
    QLineEdit* locationField_ = nullptr;
    QPushButton* browse_ = nullptr;
    std::string region_;
    std::string location_;
    std::string browsedLocation_; // the path last chosen with Browse while the dialog is open
    bool browsed_ = false;
    std::string caption_;
    std::string settingsKey_;
    std::string filter_;
    std::string regionNameList_ = "|";
    std::string localBase_;
    QLabel* reasonLine_ = nullptr;
    bool initialised_ = false;
};

// "Edit Clip": region, location, clip begin and clip end (ms) of a stream clip. The spinners
// run from 0 to 6,400,000 in steps of 100; a value beyond 6,553,500 is refused at OK.
class CEditClipDlg : public CClipDlgBase {
    Q_OBJECT
  public:
    CEditClipDlg(SettingsStore& store, FileChooser& chooser, QWidget* parent = nullptr);
    ~CEditClipDlg() override;

    void SetBegin(uint32_t ms) { begin_ = ms; }
    uint32_t Begin() const { return begin_; }
    void SetEnd(uint32_t ms) { end_ = ms; }
    uint32_t End() const { return end_; }
    // True by default; a clip that may stay without a region opens with OK enabled.
    void SetRegionRequired(bool required) { regionRequired_ = required; }

    void accept() override;

  protected:
    void Initialise() override;

  private:
    std::unique_ptr<Ui::EditClipDlg> ui_;
    uint32_t begin_ = 0;
    uint32_t end_ = 0;
    bool regionRequired_ = true;
};

// "Edit Element": region, location and duration (ms) of an Image or Text clip. The region is
// always required; the spinner runs from 100 to 6,400,000 in steps of 100, while any 32-bit
// value may be typed.
class CEditElementDlg : public CClipDlgBase {
    Q_OBJECT
  public:
    CEditElementDlg(SettingsStore& store, FileChooser& chooser, QWidget* parent = nullptr);
    ~CEditElementDlg() override;

    void SetDuration(uint32_t ms) { duration_ = ms; }
    uint32_t Duration() const { return duration_; }

    void accept() override;

  protected:
    void Initialise() override;

  private:
    std::unique_ptr<Ui::EditElementDlg> ui_;
    uint32_t duration_ = 0;
};

// "Set Hypertext Link": the URL of an anchor, taken exactly as typed.
class CHyperlinkDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CHyperlinkDlg(QWidget* parent = nullptr);
    ~CHyperlinkDlg() override;

    void SetUrl(std::string url) { url_ = std::move(url); }
    const std::string& Url() const { return url_; }

    void accept() override;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    std::unique_ptr<Ui::HyperlinkDlg> ui_;
    std::string url_;
    bool initialised_ = false;
};

} // namespace kelvane
