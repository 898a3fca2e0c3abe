/*
 * Runs the dialogs that edit a clip's region, location and times, and a link's URL. Setters store
 * the inputs, the first show copies them into the widgets, and accept checks what the widgets hold
 * and only then overwrites the members. A refused value therefore leaves the dialog open with its
 * outputs untouched. CClipDlgBase handles the region box and Browse, and each clip dialog adds its
 * number fields through Initialise and accept.
 */
#include "view/element_dialogs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

#include "base/qstring_bytes.h"
#include "dialogs/dialog_checks.h"
#include "dialogs/dialog_util.h"
#include "dialogs/uint32_spinbox.h"
#include "model/labels.h"
#include "ui_edit_clip_dlg.h"
#include "ui_edit_element_dlg.h"
#include "ui_hyperlink_dlg.h"
#include "view/clip_path_check.h"
#include "view/file_chooser.h"

namespace kelvane {

namespace {

// A region typed into the region box that holds the clip label's separator would read back
// as a shorter region name and a longer location.
constexpr const char* kRegionHasSeparatorMessage =
    "A region name cannot contain \" - \" (a blank, a hyphen and a blank), which separates "
    "a clip's region name from its location.";

void Refuse(QWidget* dialog, QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, dialog->windowTitle(), text, QMessageBox::Ok, dialog);
    box.exec();
}

} // namespace

// --- CClipDlgBase --------------------------------------------------------------------------

CClipDlgBase::CClipDlgBase(SettingsStore& store, FileChooser& chooser, QWidget* parent)
    : QDialog(parent), store_(store), chooser_(chooser) {}

CClipDlgBase::~CClipDlgBase() = default;

// Walks from bar to bar and takes the text between each pair. "|a||b|" gives a and b: the empty
// stretch between two neighbouring bars is skipped. Text before the first bar or after the last is
// dropped, and a list without bars, or just "|", gives no names.
QStringList CClipDlgBase::SplitRegionNameList(const std::string& list) {
    QStringList names;
    size_t start = list.find('|');
    while (start != std::string::npos) {
        size_t end = list.find('|', start + 1);
        if (end == std::string::npos)
            break;
        if (end > start + 1)
            names << FromBytes(list.substr(start + 1, end - start - 1));
        start = end;
    }
    return names;
}

// Needs the form already set up: the button box is looked up among the dialog's children, and
// without one reasonLine_ stays null.
void CClipDlgBase::AttachControls(QComboBox* regionBox, QLineEdit* locationField,
                                  QPushButton* browse) {
    regionBox_ = regionBox;
    locationField_ = locationField;
    browse_ = browse;
    // The region box takes the text as typed: no completion that would turn a typed prefix
    // into an existing name, and no matching that ignores case.
    regionBox_->setCompleter(nullptr);
    // Enter in the box must not add the typed text to the list of regions.
    regionBox_->setInsertPolicy(QComboBox::NoInsert);
    if (auto* buttons = findChild<QDialogButtonBox*>())
        reasonLine_ = AddOkReasonLine(this, buttons);
    // activated comes only from a choice by the user, so filling the box in FillCommonControls
    // does not clear the reason.
    connect(regionBox_, &QComboBox::activated, this, [this](int) { ShowRegionReason(true); });
    connect(browse_, &QPushButton::clicked, this, &CClipDlgBase::OnBrowse);
    // The location changes only through Browse; a field that looked editable would invite
    // typing that could not be kept.
    QPalette palette = locationField_->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    locationField_->setPalette(palette);
}

void CClipDlgBase::ShowRegionReason(bool hasRegion) {
    if (auto* buttons = findChild<QDialogButtonBox*>())
        ShowOkReason(buttons, reasonLine_,
                     hasRegion ? QString() : tr("Choose the region the clip plays in"));
}

QPushButton* CClipDlgBase::OkButton() const {
    auto* box = findChild<QDialogButtonBox*>();
    return box ? box->button(QDialogButtonBox::Ok) : nullptr;
}

// Filling waits for the first show because the setters run after the constructor, and a base
// constructor could not reach the derived Initialise. Later show events, such as after the window
// was minimised, must not overwrite what the user has entered.
void CClipDlgBase::showEvent(QShowEvent* e) {
    if (!initialised_) {
        initialised_ = true;
        Initialise();
    }
    QDialog::showEvent(e);
}

void CClipDlgBase::FillCommonControls(bool regionRequired) {
    if (!caption_.empty())
        setWindowTitle(FromBytes(caption_));

    // Entries sorted as the user reads them: without regard to case first, then by bytes so
    // that names differing only in case keep a fixed order.
    QStringList names = SplitRegionNameList(regionNameList_);
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    regionBox_->clear();
    regionBox_->addItems(names);
    // The case-sensitive match keeps "Video" from selecting an entry "video". Without a match the
    // index is -1, which selects nothing.
    int index = regionBox_->findText(FromBytes(region_), Qt::MatchExactly | Qt::MatchCaseSensitive);
    regionBox_->setCurrentIndex(index);
    if (index < 0)
        regionBox_->setEditText(QString());

    locationField_->setText(FromBytes(location_));
    locationField_->setCursorPosition(0);

    ShowRegionReason(!regionRequired || !region_.empty());
}

void CClipDlgBase::OnBrowse() {
    // A second Browse starts from the path picked by the first, although location_ still holds the
    // input until OK.
    const std::string current = browsed_ ? browsedLocation_ : location_;
    CRecentFolderFileDlg dlg(chooser_, store_, /*saveStyle=*/true, QString(), FromBytes(current),
                             FromBytes(filter_), this);
    dlg.SetTitle(FromBytes(caption_));
    dlg.LoadRecentFolder(settingsKey_);
    // Checked before the chooser remembers anything: a refused file leaves no trace.
    dlg.SetPathValidator(
        [this](const QString& path) { return AcceptClipPath(this, path, localBase_); });
    if (!dlg.DoModal())
        return;
    dlg.SaveRecentFolder(settingsKey_);

    const std::string path = ToBytes(dlg.GetPathName());
    browsedLocation_ = path;
    browsed_ = true;
    locationField_->setText(FromBytes(path));
    locationField_->setCursorPosition(0);
}

bool CClipDlgBase::ReadRegion(std::string& region) {
    if (!RefuseControlCharacters(this, regionBox_, regionBox_->currentText(), tr("Region")))
        return false;
    // Assigned before the separator test, so callers pass a local and drop it when this returns
    // false. "Left - Top" is refused, "Left-Top" passes.
    region = ToBytes(regionBox_->currentText());
    if (region.find(kClipSeparator) != std::string::npos) {
        Refuse(this, QMessageBox::Critical, QString::fromUtf8(kRegionHasSeparatorMessage));
        regionBox_->setFocus(Qt::OtherFocusReason);
        if (QLineEdit* edit = regionBox_->lineEdit())
            edit->selectAll();
        return false;
    }
    return true;
}

// value is set only on success, and hasValue is asked before the number is compared. With a
// maximum of 6553500, 6553500 passes and 6553501 brings up the range message.
bool CClipDlgBase::ReadNumber(UInt32SpinBox* field, uint32_t maximum, uint32_t& value) {
    QString message;
    if (!field->hasValue()) {
        message = QString::fromUtf8(kNotUnsignedMessage);
    } else if (field->value() > maximum) {
        message = QStringLiteral("Please enter an integer between 0 and %1.").arg(maximum);
    } else {
        value = field->value();
        return true;
    }
    Refuse(this, QMessageBox::Warning, message);
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    return false;
}

// Call this only after every check in accept has passed, since it overwrites the inputs that a
// cancelled dialog must still return. browsed_ stays false until a chosen file was accepted, and
// location_ is then kept.
void CClipDlgBase::CommitCommon(std::string region) {
    region_ = std::move(region);
    if (browsed_)
        location_ = browsedLocation_;
}

// --- CEditClipDlg --------------------------------------------------------------------------

CEditClipDlg::CEditClipDlg(SettingsStore& store, FileChooser& chooser, QWidget* parent)
    : CClipDlgBase(store, chooser, parent), ui_(std::make_unique<Ui::EditClipDlg>()) {
    // setupUi creates the widgets that the next two calls are given, so it must run first.
    ui_->setupUi(this);
    SetUpOkCancel(this, ui_->buttonBox);
    AttachControls(ui_->regionBox, ui_->locationField, ui_->browseButton);
}

// Defined here because unique_ptr needs the full Ui type to delete it, and the header only
// declares that type.
CEditClipDlg::~CEditClipDlg() = default;

void CEditClipDlg::Initialise() {
    FillCommonControls(regionRequired_);
    for (auto [field, value] : {std::pair{ui_->beginField, begin_}, {ui_->endField, end_}}) {
        field->setRange(0, kMaxClipTimeMs);
        field->setSingleStep(100);
        field->setValue(value);
    }
}

void CEditClipDlg::accept() {
    std::string region;
    uint32_t begin = 0;
    uint32_t end = 0;
    // The first refusal ends the chain, so the user sees one message at a time. The limit is the
    // stored maximum, not the spinner's: 6500000 lies beyond the spinner's 6400000 but is
    // accepted.
    if (!ReadRegion(region) || !ReadNumber(ui_->beginField, kMaxStoredClipTimeMs, begin) ||
        !ReadNumber(ui_->endField, kMaxStoredClipTimeMs, end)) {
        return;
    }
    CommitCommon(std::move(region));
    begin_ = begin;
    end_ = end;
    QDialog::accept();
}

// --- CEditElementDlg -----------------------------------------------------------------------

CEditElementDlg::CEditElementDlg(SettingsStore& store, FileChooser& chooser, QWidget* parent)
    : CClipDlgBase(store, chooser, parent), ui_(std::make_unique<Ui::EditElementDlg>()) {
    ui_->setupUi(this);
    SetUpOkCancel(this, ui_->buttonBox);
    AttachControls(ui_->regionBox, ui_->locationField, ui_->browseButton);
}

CEditElementDlg::~CEditElementDlg() = default;

void CEditElementDlg::Initialise() {
    FillCommonControls(/*regionRequired=*/true);
    ui_->durationField->setRange(100, kMaxClipTimeMs);
    ui_->durationField->setSingleStep(100);
    ui_->durationField->setValue(duration_);
}

void CEditElementDlg::accept() {
    std::string region;
    uint32_t duration = 0;
    // Every uint32_t is within this limit, so only a field without a number is refused here.
    if (!ReadRegion(region) || !ReadNumber(ui_->durationField, UINT32_MAX, duration))
        return;
    CommitCommon(std::move(region));
    duration_ = duration;
    QDialog::accept();
}

// --- CHyperlinkDlg -------------------------------------------------------------------------

CHyperlinkDlg::CHyperlinkDlg(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::HyperlinkDlg>()) {
    ui_->setupUi(this);
    SetUpOkCancel(this, ui_->buttonBox);
}

CHyperlinkDlg::~CHyperlinkDlg() = default;

void CHyperlinkDlg::showEvent(QShowEvent* e) {
    if (!initialised_) {
        initialised_ = true;
        ui_->urlField->setText(FromBytes(url_));
    }
    QDialog::showEvent(e);
}

// Returning before QDialog::accept keeps the dialog open and url_ unchanged. The text is stored
// without trimming.
void CHyperlinkDlg::accept() {
    if (!RefuseControlCharacters(this, ui_->urlField, ui_->urlField->text(), tr("URL")))
        return;
    url_ = ToBytes(ui_->urlField->text());
    QDialog::accept();
}

} // namespace kelvane
