#include "dialogs/region_dlg.h"

#include <QPushButton>
#include <algorithm>
#include <string_view>

#include "base/utf8.h"
#include "dialogs/beep.h"
#include "dialogs/color_picker_dlg.h"
#include "dialogs/dialog_checks.h"
#include "dialogs/dialog_util.h"
#include "model/labels.h"
#include "ui_region_dlg.h"

namespace kelvane {

namespace {
// The largest extent left over when `used` of `total` is taken; 0 when nothing is left.
uint32_t Remaining(uint32_t total, uint32_t used) {
    return used < total ? total - used : 0;
}
// Whether a region from `start` extending `extent` ends beyond `limit`; summed in 64 bits, so
// that no pair of 32-bit values wraps round to a small end.
bool Beyond(uint32_t start, uint32_t extent, uint32_t limit) {
    return uint64_t{start} + extent > limit;
}
} // namespace

CRegionDlg::CRegionDlg(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::RegionDlg>()) {
    ui_->setupUi(this);
    SetUpOkCancel(this, ui_->buttonBox);
    reasonLine_ = AddOkReasonLine(this, ui_->buttonBox);
    SetFieldMargins(ui_->nameEdit);
    SetFieldMargins(ui_->colorEdit);
    ShowColorSwatch(ui_->colorEdit);
    ui_->zIndexSpin->setBlankAllowed(true);
    connect(ui_->nameEdit, &QLineEdit::textChanged, this, [this] { ApplyNameRule(); });
    connect(ui_->selectButton, &QPushButton::clicked, this, [this] { OnSelectColor(); });

    // Typed changes and accepted spinner steps both go through the field's change handling.
    connect(ui_->leftSpin, &UInt32SpinBox::valueEdited, this, &CRegionDlg::OnLeftEdited);
    connect(ui_->leftSpin, &UInt32SpinBox::valueStepped, this, &CRegionDlg::OnLeftEdited);
    connect(ui_->topSpin, &UInt32SpinBox::valueEdited, this, &CRegionDlg::OnTopEdited);
    connect(ui_->topSpin, &UInt32SpinBox::valueStepped, this, &CRegionDlg::OnTopEdited);
    connect(ui_->widthSpin, &UInt32SpinBox::valueEdited, this, &CRegionDlg::OnWidthEdited);
    connect(ui_->widthSpin, &UInt32SpinBox::valueStepped, this, &CRegionDlg::OnWidthEdited);
    connect(ui_->heightSpin, &UInt32SpinBox::valueEdited, this, &CRegionDlg::OnHeightEdited);
    connect(ui_->heightSpin, &UInt32SpinBox::valueStepped, this, &CRegionDlg::OnHeightEdited);

    // A spinner step is checked against the partner field before the spinner moves: the
    // partner's number (0 when it holds none) becomes its accepted value, and a step that
    // would push the region beyond the player beeps and is refused.
    ui_->leftSpin->setStepVeto([this](uint32_t proposed) {
        region_.width = ui_->widthSpin->value();
        if (Beyond(proposed, region_.width, playerWidth_)) {
            Beep();
            return false;
        }
        return true;
    });
    ui_->topSpin->setStepVeto([this](uint32_t proposed) {
        region_.height = ui_->heightSpin->value();
        if (Beyond(proposed, region_.height, playerHeight_)) {
            Beep();
            return false;
        }
        return true;
    });
    ui_->widthSpin->setStepVeto([this](uint32_t proposed) {
        region_.left = ui_->leftSpin->value();
        if (Beyond(region_.left, proposed, playerWidth_)) {
            Beep();
            return false;
        }
        return true;
    });
    ui_->heightSpin->setStepVeto([this](uint32_t proposed) {
        region_.top = ui_->topSpin->value();
        if (Beyond(region_.top, proposed, playerHeight_)) {
            Beep();
            return false;
        }
        return true;
    });
}

CRegionDlg::~CRegionDlg() = default;

void CRegionDlg::SetRegion(const CSmilRegion& region) {
    region_ = region;
}

void CRegionDlg::SetPlayerSize(uint32_t width, uint32_t height) {
    playerWidth_ = width;
    playerHeight_ = height;
}

void CRegionDlg::SetFallbackColor(ColorValue color) {
    fallbackColor_ = color;
}

void CRegionDlg::SetRegionNameList(std::string list) {
    nameList_ = std::move(list);
}

void CRegionDlg::SetEntryName(std::string name) {
    entryName_ = std::move(name);
}

bool CRegionDlg::IsValidName(const std::string& name, const std::string& nameList,
                             const std::string& entryName) {
    return NameProblem(name, nameList, entryName).empty();
}

std::string CRegionDlg::NameProblem(const std::string& name, const std::string& nameList,
                                    const std::string& entryName) {
    if (name.empty())
        return "A region needs a name";
    // These would split the labels that carry the name (region node, clip labels) and the
    // name list itself.
    for (std::string_view bad : {kFitSeparator, kClipSeparator, std::string_view("|")}) {
        if (name.find(bad) != std::string::npos)
            return "Names cannot contain \"" + std::string(bad) + "\"";
    }
    // The script could not hold them.
    for (const char c : name)
        if (IsForbiddenControl(static_cast<unsigned char>(c)))
            return "Names cannot contain control characters";
    if (name == entryName)
        return {};
    if (nameList.find("|" + name + "|") != std::string::npos)
        return "A region named " + name + " already exists";
    return {};
}

void CRegionDlg::showEvent(QShowEvent* e) {
    if (!initialised_)
        Initialise();
    QDialog::showEvent(e);
}

void CRegionDlg::Initialise() {
    ui_->nameEdit->setText(QString::fromUtf8(region_.name));

    ui_->leftSpin->setRange(0, playerWidth_);
    ui_->leftSpin->setSingleStep(1);
    ui_->leftSpin->setValue(region_.left);
    ui_->topSpin->setRange(0, playerHeight_);
    ui_->topSpin->setSingleStep(1);
    ui_->topSpin->setValue(region_.top);
    ui_->widthSpin->setRange(0, Remaining(playerWidth_, region_.left));
    ui_->widthSpin->setSingleStep(1);
    ui_->widthSpin->setValue(region_.width);
    ui_->heightSpin->setRange(0, Remaining(playerHeight_, region_.top));
    ui_->heightSpin->setSingleStep(1);
    ui_->heightSpin->setValue(region_.height);
    ui_->zIndexSpin->setRange(0, 10);
    ui_->zIndexSpin->setSingleStep(1);
    if (region_.zIndex < 0) {
        ui_->zIndexSpin->clear();
    } else {
        ui_->zIndexSpin->setValue(static_cast<uint32_t>(region_.zIndex));
    }

    ui_->fitCombo->clear();
    for (const char* item : {"fill", "hidden", "meet"})
        ui_->fitCombo->addItem(QString::fromUtf8(item));
    int fit = ui_->fitCombo->findText(QString::fromUtf8(region_.fit),
                                      Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (region_.fit.empty() || fit < 0)
        fit = ui_->fitCombo->findText(QStringLiteral("hidden"));
    ui_->fitCombo->setCurrentIndex(fit);

    ui_->colorEdit->setText(
        region_.color == kNoColor ? QString() : QString::fromUtf8(FormatColor(region_.color)));
    initialised_ = true;
    ApplyNameRule();
}

void CRegionDlg::ApplyNameRule() {
    if (!initialised_)
        return;
    const std::string problem =
        NameProblem(ui_->nameEdit->text().toStdString(), nameList_, entryName_);
    ShowOkReason(ui_->buttonBox, reasonLine_, QString::fromStdString(problem));
}

void CRegionDlg::OnLeftEdited(uint32_t v) {
    if (!initialised_)
        return;
    if (Beyond(v, region_.width, playerWidth_)) {
        Beep();
        ui_->leftSpin->setValue(region_.left);
        return;
    }
    region_.left = v;
    ui_->widthSpin->setRange(10, Remaining(playerWidth_, v));
}

void CRegionDlg::OnTopEdited(uint32_t v) {
    if (!initialised_)
        return;
    if (Beyond(v, region_.height, playerHeight_)) {
        Beep();
        ui_->topSpin->setValue(region_.top);
        return;
    }
    region_.top = v;
    ui_->heightSpin->setRange(10, Remaining(playerHeight_, v));
}

void CRegionDlg::OnWidthEdited(uint32_t v) {
    if (!initialised_)
        return;
    if (Beyond(region_.left, v, playerWidth_)) {
        Beep();
        ui_->widthSpin->setValue(region_.width);
        return;
    }
    region_.width = v;
}

void CRegionDlg::OnHeightEdited(uint32_t v) {
    if (!initialised_)
        return;
    if (Beyond(region_.top, v, playerHeight_)) {
        Beep();
        ui_->heightSpin->setValue(region_.height);
        return;
    }
    region_.height = v;
}

void CRegionDlg::OnSelectColor() {
    CColorPickerDlg picker(this);
    ColorValue preselect = region_.color;
    if (preselect == kNoColor)
        preselect = fallbackColor_;
    if (preselect == kNoColor)
        preselect = 0;
    picker.SetColor(preselect);
    if (picker.exec() != QDialog::Accepted)
        return;
    region_.color = picker.Color();
    ui_->colorEdit->setText(QString::fromUtf8(FormatColor(region_.color)));
}

void CRegionDlg::accept() {
    CSmilRegion out = region_;
    const QString fit = ui_->fitCombo->currentText();
    out.fit = fit == QLatin1String("hidden") ? std::string() : fit.toStdString();
    // A number above the spinner's range counts as its top, as the spinner would show it.
    if (!ui_->zIndexSpin->hasValue()) {
        out.zIndex = -1;
    } else {
        out.zIndex = static_cast<int32_t>(std::min<uint32_t>(ui_->zIndexSpin->value(), 10));
    }
    for (UInt32SpinBox* f : {ui_->leftSpin, ui_->topSpin, ui_->widthSpin, ui_->heightSpin}) {
        if (!RequireNumber(this, f))
            return;
    }
    out.left = ui_->leftSpin->value();
    out.top = ui_->topSpin->value();
    out.width = ui_->widthSpin->value();
    out.height = ui_->heightSpin->value();
    // Whatever way the numbers got there, a region outside the player is not accepted.
    if (Beyond(out.left, out.width, playerWidth_) || Beyond(out.top, out.height, playerHeight_)) {
        Beep();
        return;
    }
    out.name = ui_->nameEdit->text().toStdString();
    region_ = out;
    entryName_ = out.name;
    QDialog::accept();
}

} // namespace kelvane
