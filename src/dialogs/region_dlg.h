#pragma once
#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>

#include "model/region.h"

class QLabel;

namespace Ui {
class RegionDlg;
}

namespace kelvane {

// "Insert Region": edits one display region (name, position, size, colour, fit, z-index),
// keeping it inside the player. Used to insert a region and to edit one.
//
// The controls are filled when the dialog is first shown; set the inputs before exec().
// OK is enabled only for a valid name: not empty, not one of the other regions' names
// (case-sensitive; the entry name itself is allowed) and free of " : ", " - " and "|",
// which would break the labels that carry region names, and of control characters. While
// OK is disabled a line under the fields says why.
class CRegionDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CRegionDlg(QWidget* parent);
    ~CRegionDlg() override;

    // The region to edit (name, fit, left, top, width, height, colour, z-index).
    void SetRegion(const CSmilRegion& region);
    void SetPlayerSize(uint32_t width, uint32_t height);
    // The player's colour; preselected in the picker when the region has none.
    void SetFallbackColor(ColorValue color);
    // "|" followed by each region name and "|" (RegionList::GetRegionNameList).
    void SetRegionNameList(std::string list);
    // The name the region had when the dialog opened (empty for a new region).
    void SetEntryName(std::string name);

    // The edited region; valid after OK.
    CSmilRegion Region() const { return region_; }
    // After OK the entry name is the name as typed.
    const std::string& EntryName() const { return entryName_; }

    // True when `name` passes the name rule against `nameList` and `entryName`.
    static bool IsValidName(const std::string& name, const std::string& nameList,
                            const std::string& entryName);
    // Why `name` fails the rule ("A region named main already exists"); empty when it passes.
    static std::string NameProblem(const std::string& name, const std::string& nameList,
                                   const std::string& entryName);

    void accept() override;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void Initialise();
    void ApplyNameRule();
    void OnLeftEdited(uint32_t v);
    void OnTopEdited(uint32_t v);
    void OnWidthEdited(uint32_t v);
    void OnHeightEdited(uint32_t v);
    void OnSelectColor();

    std::unique_ptr<Ui::RegionDlg> ui_;
    CSmilRegion region_;
    uint32_t playerWidth_ = 0;
    uint32_t playerHeight_ = 0;
    ColorValue fallbackColor_ = kNoColor;
    std::string nameList_ = "|";
    std::string entryName_;
    bool initialised_ = false;
    QLabel* reasonLine_ = nullptr;
};

} // namespace kelvane
