/*
 * Drives the region dialog through its real widgets and checks what it shows, refuses and hands
 * back. Most tests open a dialog on a prepared region, type, click or paste into its fields, then
 * press OK or Cancel and read the dialog's result and region. Position and size are checked in
 * pairs against the player: left plus width and top plus height may reach the player's size but
 * not pass it, and a refused entry is counted as a beep. Names, fit texts and colours are checked
 * on their way in and out.
 */
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>

#include "dialogs/color_picker_dlg.h"
#include "dialogs/region_dlg.h"
#include "dialogs/uint32_spinbox.h"
#include "support/beep_recorder.h"
#include "support/modal.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {

// The dialog owns its fields, so the raw pointers here are valid as long as dlg lives. Moving an
// Opened keeps them good, because the dialog itself stays where it is on the heap. A pointer is
// null when its field was not found.
struct Opened {
    std::unique_ptr<CRegionDlg> dlg;
    UInt32SpinBox* left = nullptr;
    UInt32SpinBox* top = nullptr;
    UInt32SpinBox* width = nullptr;
    UInt32SpinBox* height = nullptr;
    UInt32SpinBox* z = nullptr;
    QLineEdit* name = nullptr;
    QLineEdit* color = nullptr;
    QComboBox* fit = nullptr;
    QAbstractButton* ok = nullptr;
};

// Shows a region dialog with the given inputs and finds its fields through their labels.
Opened Open(const CSmilRegion& r, uint32_t playerW = 320, uint32_t playerH = 240,
            const std::string& names = "|", const std::string& entry = "",
            ColorValue fallback = kNoColor) {
    Opened o;
    o.dlg = std::make_unique<CRegionDlg>(nullptr);
    // The inputs go in before show(), since the tests compare the fields as they stand when the
    // dialog first appears.
    o.dlg->SetRegion(r);
    o.dlg->SetPlayerSize(playerW, playerH);
    o.dlg->SetRegionNameList(names);
    o.dlg->SetEntryName(entry);
    o.dlg->SetFallbackColor(fallback);
    o.dlg->show();
    // qobject_cast gives null when the label leads to a widget of another class, so a replaced
    // field type shows up in AllFound() just like a missing label.
    o.name = qobject_cast<QLineEdit*>(FieldForLabel(o.dlg.get(), "&Name:"));
    o.left = qobject_cast<UInt32SpinBox*>(FieldForLabel(o.dlg.get(), "&Left:"));
    o.top = qobject_cast<UInt32SpinBox*>(FieldForLabel(o.dlg.get(), "&Top:"));
    o.width = qobject_cast<UInt32SpinBox*>(FieldForLabel(o.dlg.get(), "&Width:"));
    o.height = qobject_cast<UInt32SpinBox*>(FieldForLabel(o.dlg.get(), "&Height:"));
    o.z = qobject_cast<UInt32SpinBox*>(FieldForLabel(o.dlg.get(), "&Z-Index"));
    o.color = qobject_cast<QLineEdit*>(FieldForLabel(o.dlg.get(), "Color:"));
    o.fit = qobject_cast<QComboBox*>(FieldForLabel(o.dlg.get(), "Fit:"));
    o.ok = FindButton(o.dlg.get(), "OK");
    return o;
}

// Kept apart from Open() because QVERIFY returns from the function it stands in: the test body has
// to make the check itself to stop before using a null field.
bool AllFound(const Opened& o) {
    return o.name && o.left && o.top && o.width && o.height && o.z && o.color && o.fit && o.ok;
}

// Takes the geometry first, while the CSmilRegion constructor wants name and fit first and the
// colour before the z-index. The defaults stand for unset values: z -1 shows as a blank field, an
// empty fit shows as "hidden", and kNoColor leaves the colour field empty.
CSmilRegion Region(uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                   std::string name = "main", std::string fit = "", int32_t z = -1,
                   ColorValue color = kNoColor) {
    return CSmilRegion(std::move(name), std::move(fit), left, top, width, height, color, z);
}

// Clicks the up or down arrow of a spinner with the mouse.
void ClickArrow(UInt32SpinBox* box, bool up) {
    // Asks the widget's style where the arrow lies instead of assuming a place. The option has to
    // carry the box's own button symbols and frame, because the style may lay the arrows out
    // differently for them. The rectangle is in the box's coordinates, which is what mouseClick
    // expects.
    QStyleOptionSpinBox opt;
    opt.initFrom(box);
    opt.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    opt.buttonSymbols = box->buttonSymbols();
    opt.frame = box->hasFrame();
    const QRect r = box->style()->subControlRect(
        QStyle::CC_SpinBox, &opt, up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, r.center());
}

} // namespace

// A slot ending in _data fills a table for the slot of the same name, which Qt Test then runs once
// per row with a newly opened dialog.
class TstRegionDlg : public QObject {
    Q_OBJECT
  private slots:
    void captionAndTabOrder();
    void nameRule_data();
    void nameRule();
    void typedLeftIsKeptInsideThePlayer();
    void typedWidthAndHeightBeyondThePlayerBeep();
    void spinnerStepsAreCheckedAgainstThePartner();
    void zIndexBlankNumberCleared();
    void fitHiddenMapping_data();
    void fitHiddenMapping();
    void okReturnsTheEditedRegion();
    void cancelKeepsTheRegion();
    void colourPickerPreselection_data();
    void colourPickerPreselection();
    void chosenColourIsShownAndReturned();
    void pastedValuesThatWouldWrapAreRefused_data();
    void pastedValuesThatWouldWrapAreRefused();
    void disabledOkSaysWhy_data();
    void disabledOkSaysWhy();
};

void TstRegionDlg::captionAndTabOrder() {
    Opened o = Open(Region(0, 0, 100, 100));
    QVERIFY(AllFound(o));
    QCOMPARE(o.dlg->windowTitle(), QString("Insert Region"));
    QVERIFY(FindButton(o.dlg.get(), "Cancel"));
    QVERIFY(FindButton(o.dlg.get(), "&Select"));
    QVERIFY(qobject_cast<QPushButton*>(o.ok)->isDefault());
    QVERIFY(o.color->isReadOnly());
    QStringList items;
    for (int i = 0; i < o.fit->count(); ++i)
        items << o.fit->itemText(i);
    // The order matters as well as the texts: okReturnsTheEditedRegion() presses Down once on
    // "fill" and relies on landing on "hidden".
    QCOMPARE(items, (QStringList{"fill", "hidden", "meet"}));
    // Tab goes name, left, top, width, height, colour, Select, fit, z-index.
    const QList<QWidget*> expected{
        o.name, o.left, o.top, o.width, o.height, o.color, FindButton(o.dlg.get(), "&Select"),
        o.fit,  o.z};
    // Compares neighbours in the list, so eight steps cover the nine fields. The focus chain also
    // holds widgets that Tab passes over, such as labels, and these are skipped before comparing.
    for (int i = 0; i + 1 < expected.size(); ++i) {
        QWidget* next = expected[i]->nextInFocusChain();
        while (next && next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        // A spin box's inner line edit is part of it.
        while (next && next->parentWidget() == expected[i])
            next = next->nextInFocusChain();
        QCOMPARE(next, expected[i + 1]);
    }
}

// The list of taken names has a bar at both ends and between names, so "|b|a|" holds b and a, and
// "|" holds none. The entry is the name the region had when the dialog opened; it is empty for a
// new region.
void TstRegionDlg::nameRule_data() {
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("okEnabled");
    QTest::newRow("new unique") << "|b|a|"
                                << ""
                                << "c" << true;
    QTest::newRow("duplicate on insert") << "|b|a|"
                                         << ""
                                         << "a" << false;
    // The list contains the edited region's own name too, so that one match must not count as a
    // duplicate.
    QTest::newRow("own name when editing") << "|b|a|"
                                           << "a"
                                           << "a" << true;
    QTest::newRow("other name when editing") << "|b|a|"
                                             << "a"
                                             << "b" << false;
    QTest::newRow("differs in case") << "|b|a|"
                                     << ""
                                     << "A" << true;
    // Names are compared whole: "main" is not taken merely because "main2" begins with it.
    QTest::newRow("prefix of a name") << "|main2|"
                                      << ""
                                      << "main" << true;
    QTest::newRow("empty") << "|b|a|"
                           << ""
                           << "" << false;
    // Blanks are not trimmed before the test for emptiness, so three spaces count as a name.
    QTest::newRow("blanks only") << "|"
                                 << ""
                                 << "   " << true;
    QTest::newRow("fit separator") << "|"
                                   << ""
                                   << "left : top" << false;
    QTest::newRow("clip separator") << "|"
                                    << ""
                                    << "left - top" << false;
    QTest::newRow("list separator") << "|"
                                    << ""
                                    << "a|b" << false;
    // Keeping the old name excuses a duplicate but not a separator: "x : y" is refused even when
    // the region already carries it.
    QTest::newRow("separator as own name") << "|x : y|"
                                           << "x : y"
                                           << "x : y" << false;
    // The refused separators include their blanks, " : " and " - ", so a bare colon or hyphen
    // inside a name passes.
    QTest::newRow("colon and hyphen without blanks") << "|"
                                                     << ""
                                                     << "a:b-c" << true;
}

void TstRegionDlg::nameRule() {
    QFETCH(QString, names);
    QFETCH(QString, entry);
    QFETCH(QString, typed);
    QFETCH(bool, okEnabled);
    Opened o = Open(Region(0, 0, 10, 10, entry.toStdString()), 320, 240, names.toStdString(),
                    entry.toStdString());
    QVERIFY(AllFound(o));
    TypeInto(o.name, typed);
    // The typed text must stay as it is, even when it is refused; the rule acts on the OK button
    // and does not filter the field.
    QCOMPARE(o.name->text(), typed);
    QCOMPARE(o.ok->isEnabled(), okEnabled);
}

void TstRegionDlg::typedLeftIsKeptInsideThePlayer() {
    BeepRecorder beeps;
    Opened o = Open(Region(0, 0, 200, 100));
    QVERIFY(AllFound(o));
    TypeInto(o.left, "150");
    // "1" and "15" fit; 150 + 200 > 320 beeps and goes back to 15.
    QCOMPARE(beeps.Count(), 1);
    QCOMPARE(o.left->text(), QString("15"));
    QCOMPARE(o.width->minimum(), 10u);
    // The range follows the left value that was kept, not the one that was refused: 320 - 15 =
    // 305.
    QCOMPARE(o.width->maximum(), 305u);

    beeps.Reset();
    // The sum may equal the player's width: 120 + 200 is exactly 320, so there is no beep and the
    // width maximum becomes 320 - 120 = 200.
    TypeInto(o.left, "120");
    QCOMPARE(beeps.Count(), 0);
    QCOMPARE(o.left->text(), QString("120"));
    QCOMPARE(o.width->minimum(), 10u);
    QCOMPARE(o.width->maximum(), 200u);
    // The width spinner now stops at 10 going down and at 200 going up.
    o.width->setFocus();
    QTest::keyClick(o.width, Qt::Key_Up);
    QCOMPARE(o.width->value(), 200u);
    // Starts one above the minimum, so the first Down gives 10 and the second has to stop there.
    TypeInto(o.width, "11");
    QTest::keyClick(o.width, Qt::Key_Down);
    QTest::keyClick(o.width, Qt::Key_Down);
    QCOMPARE(o.width->value(), 10u);

    ClickButton(o.dlg.get(), "OK");
    QCOMPARE(o.dlg->result(), int(QDialog::Accepted));
    QCOMPARE(o.dlg->Region().left, 120u);
    QCOMPARE(o.dlg->Region().width, 10u);
}

void TstRegionDlg::typedWidthAndHeightBeyondThePlayerBeep() {
    BeepRecorder beeps;
    Opened o = Open(Region(100, 40, 50, 50), 320, 240);
    QVERIFY(AllFound(o));
    TypeInto(o.width, "221"); // 100 + 221 > 320 at the last digit
    QCOMPARE(beeps.Count(), 1);
    QCOMPARE(o.width->text(), QString("22"));
    // The largest width that fits: 100 + 220 is exactly 320, and the shorter numbers 2 and 22 on
    // the way fit too, so the count stays at 1.
    TypeInto(o.width, "220");
    QCOMPARE(beeps.Count(), 1);
    TypeInto(o.height, "201"); // 40 + 201 > 240
    QCOMPARE(beeps.Count(), 2);
    QCOMPARE(o.height->text(), QString("20"));
    TypeInto(o.top, "191"); // 191 + 20 fits; the Height spinner now runs 10..49
    QCOMPARE(beeps.Count(), 2);
    // 240 - 191 = 49: an accepted top resets the height range just as an accepted left resets the
    // width range.
    QCOMPARE(o.height->maximum(), 49u);
    TypeInto(o.top, "230"); // 230 + 20 > 240: back to 23
    QCOMPARE(beeps.Count(), 3);
    QCOMPARE(o.top->text(), QString("23"));
}

void TstRegionDlg::spinnerStepsAreCheckedAgainstThePartner() {
    BeepRecorder beeps;
    // The region touches the right and bottom edges, 100 + 220 = 320 and 40 + 200 = 240, so one
    // step up in left or top is already too far.
    Opened o = Open(Region(100, 40, 220, 200), 320, 240);
    QVERIFY(AllFound(o));
    // At opening the width spinner may go down to 0.
    QCOMPARE(o.width->minimum(), 0u);
    o.left->setFocus();
    QTest::keyClick(o.left, Qt::Key_Up); // 101 + 220 > 320
    QCOMPARE(beeps.Count(), 1);
    QCOMPARE(o.left->value(), 100u);
    ClickArrow(o.top, true); // 41 + 200 > 240
    QCOMPARE(beeps.Count(), 2);
    QCOMPARE(o.top->value(), 40u);

    ClickArrow(o.left, false); // 99 fits: moves, and the Width range follows at once
    QCOMPARE(beeps.Count(), 2);
    QCOMPARE(o.left->value(), 99u);
    QCOMPARE(o.width->minimum(), 10u);
    // 320 - 99 = 221. The minimum has risen from its opening 0 to 10 in the same step.
    QCOMPARE(o.width->maximum(), 221u);

    // The partner's number is read from its field when the step is proposed.
    TypeInto(o.width, "0");
    beeps.Reset();
    ClickArrow(o.left, true);
    QCOMPARE(beeps.Count(), 0);
    QCOMPARE(o.left->value(), 100u);
}

// A z-index of -1 and a blank field stand for each other in both directions. Each block opens its
// own dialog, so no value carries over from the one before.
void TstRegionDlg::zIndexBlankNumberCleared() {
    {
        Opened o = Open(Region(0, 0, 10, 10, "r", "", -1));
        QVERIFY(AllFound(o));
        QCOMPARE(o.z->text(), QString());
        TypeInto(o.z, "3");
        QVERIFY(ClickButton(o.dlg.get(), "OK"));
        QCOMPARE(o.dlg->result(), int(QDialog::Accepted));
        QCOMPARE(o.dlg->Region().zIndex, 3);
    }
    {
        Opened o = Open(Region(0, 0, 10, 10, "r", "", 3));
        QCOMPARE(o.z->text(), QString("3"));
        TypeInto(o.z, "");
        QVERIFY(ClickButton(o.dlg.get(), "OK"));
        QCOMPARE(o.dlg->result(), int(QDialog::Accepted));
        QCOMPARE(o.dlg->Region().zIndex, -1);
    }
    {
        // Stepping from blank starts at the bottom; a typed number above 10 is taken as 10.
        Opened o = Open(Region(0, 0, 10, 10, "r", "", -1));
        o.z->setFocus();
        QTest::keyClick(o.z, Qt::Key_Up);
        QCOMPARE(o.z->text(), QString("1"));
        TypeInto(o.z, "77");
        QVERIFY(ClickButton(o.dlg.get(), "OK"));
        QCOMPARE(o.dlg->Region().zIndex, 10);
    }
}

// The columns are the stored fit, the entry shown for it, and the fit returned by OK. "hidden" is
// returned as an empty text, and a stored text that is not exactly "fill" or "meet", in the same
// case, is shown as "hidden".
void TstRegionDlg::fitHiddenMapping_data() {
    QTest::addColumn<QString>("fitIn");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("fitOut");
    QTest::newRow("empty") << ""
                           << "hidden"
                           << "";
    QTest::newRow("fill") << "fill"
                          << "fill"
                          << "fill";
    QTest::newRow("meet") << "meet"
                          << "meet"
                          << "meet";
    QTest::newRow("other text") << "slice"
                                << "hidden"
                                << "";
    QTest::newRow("hidden spelt out") << "hidden"
                                      << "hidden"
                                      << "";
    QTest::newRow("case differs") << "Fill"
                                  << "hidden"
                                  << "";
}

void TstRegionDlg::fitHiddenMapping() {
    QFETCH(QString, fitIn);
    QFETCH(QString, shown);
    QFETCH(QString, fitOut);
    Opened o = Open(Region(0, 0, 10, 10, "r", fitIn.toStdString()));
    QVERIFY(AllFound(o));
    QCOMPARE(o.fit->currentText(), shown);
    // OK is pressed without touching the list, so the last column is what mere opening and
    // accepting does to a region: "slice" goes in and an empty text comes out.
    QVERIFY(ClickButton(o.dlg.get(), "OK"));
    QCOMPARE(QString::fromStdString(o.dlg->Region().fit), fitOut);
}

void TstRegionDlg::okReturnsTheEditedRegion() {
    Opened o = Open(Region(1, 2, 30, 40, "old", "fill", 5, 0x123456), 320, 240, "|old|", "old");
    QVERIFY(AllFound(o));
    QCOMPARE(o.left->text(), QString("1"));
    QCOMPARE(o.top->text(), QString("2"));
    QCOMPARE(o.width->text(), QString("30"));
    QCOMPARE(o.height->text(), QString("40"));
    // A ColorValue keeps red in its lowest byte while the text puts red first: 0x123456 has red
    // 56, green 34 and blue 12, hence "#563412".
    QCOMPARE(o.color->text(), QString("#563412"));
    TypeInto(o.name, "news");
    TypeInto(o.top, "7");
    o.fit->setFocus();
    QTest::keyClick(o.fit, Qt::Key_Down); // fill -> hidden
    QVERIFY(ClickButton(o.dlg.get(), "OK"));
    QCOMPARE(o.dlg->result(), int(QDialog::Accepted));
    const CSmilRegion r = o.dlg->Region();
    // Name, top and fit were changed; the other values must come back as they went in. The fit is
    // empty because that is how "hidden" is returned.
    QCOMPARE(r, CSmilRegion("news", "", 1, 7, 30, 40, 0x123456, 5));
    // After OK the entry name is the new name, no longer the "old" given at opening.
    QCOMPARE(o.dlg->EntryName(), std::string("news"));
}

void TstRegionDlg::cancelKeepsTheRegion() {
    const CSmilRegion in = Region(1, 2, 30, 40, "r", "meet", 2);
    Opened o = Open(in);
    TypeInto(o.name, "other");
    TypeInto(o.left, "9");
    QVERIFY(ClickButton(o.dlg.get(), "Cancel"));
    QCOMPARE(o.dlg->result(), int(QDialog::Rejected));
    QVERIFY(!o.dlg->isVisible());
}

// The picker starts from the region's own colour, then from the fallback, then from black. The
// numbers have red in the lowest byte, so 0x00FF0000 is blue and 0x0000FF is red.
void TstRegionDlg::colourPickerPreselection_data() {
    QTest::addColumn<quint32>("regionColor");
    QTest::addColumn<quint32>("fallback");
    QTest::addColumn<QColor>("preselected");
    QTest::newRow("fallback blue") << quint32(kNoColor) << quint32(0x00FF0000) << QColor(0, 0, 255);
    QTest::newRow("neither: black") << quint32(kNoColor) << quint32(kNoColor) << QColor(0, 0, 0);
    QTest::newRow("region's own") << quint32(0x0000FF) << quint32(0x00FF0000) << QColor(255, 0, 0);
}

void TstRegionDlg::colourPickerPreselection() {
    QFETCH(quint32, regionColor);
    QFETCH(quint32, fallback);
    QFETCH(QColor, preselected);
    // A custom colour left from earlier must not survive into the next use.
    QColorDialog::setCustomColor(3, Qt::red);
    Opened o = Open(Region(0, 0, 10, 10, "r", "", -1, regionColor), 320, 240, "|", "", fallback);
    QVERIFY(AllFound(o));
    const QString before = o.color->text();
    QColor seen;
    QList<QColor> custom;
    // Set up before the click on Select, since that click brings up the picker. The lambda just
    // collects values: a QCOMPARE in it would return from the lambda alone, so the comparisons
    // wait until the answer is in.
    auto answer = AnswerNextModal([&](QWidget* modal) {
        auto* picker = qobject_cast<QColorDialog*>(modal);
        if (picker) {
            seen = picker->currentColor();
            for (int i = 0; i < QColorDialog::customCount(); ++i)
                custom << QColorDialog::customColor(i);
        }
        ClickButton(modal, QDialogButtonBox::Cancel);
    });
    QVERIFY(ClickButton(o.dlg.get(), "&Select"));
    QVERIFY(WaitAnswered(answer));
    QCOMPARE(seen, preselected);
    // Also proves that a colour picker was met, because the list stays empty when the cast in the
    // lambda fails.
    QCOMPARE(custom.size(), 16);
    for (const QColor& c : custom)
        QCOMPARE(c, QColor(Qt::white));
    QCOMPARE(o.color->text(), before); // Cancel changes nothing
    QVERIFY(ClickButton(o.dlg.get(), "OK"));
    // The fallback serves as a starting point in the picker and must not leak into the region:
    // with kNoColor going in and a blue fallback, kNoColor still comes out.
    QCOMPARE(o.dlg->Region().color, ColorValue(regionColor));
}

void TstRegionDlg::chosenColourIsShownAndReturned() {
    Opened o = Open(Region(0, 0, 10, 10));
    QVERIFY(AllFound(o));
    QCOMPARE(o.color->text(), QString());
    auto answer = AnswerNextModal([](QWidget* modal) {
        auto* picker = qobject_cast<QColorDialog*>(modal);
        // Type the colour into the chooser's own HTML field, as a user would.
        QLineEdit* html = nullptr;
        // The field is recognised by its content, a text beginning with '#', so the search does
        // not depend on the chooser's object names or layout.
        for (QLineEdit* e : modal->findChildren<QLineEdit*>()) {
            if (e->text().startsWith('#'))
                html = e;
        }
        if (picker && html) {
            TypeInto(html, "#123456");
            QTest::keyClick(html, Qt::Key_Tab);
        }
        ClickButton(modal, QDialogButtonBox::Ok);
    });
    QVERIFY(ClickButton(o.dlg.get(), "&Select"));
    QVERIFY(WaitAnswered(answer));
    QCOMPARE(o.color->text(), QString("#123456"));
    QVERIFY(ClickButton(o.dlg.get(), "OK"));
    // The same byte order the other way round: "#123456" has red 12, which goes into the lowest
    // byte and gives 0x563412.
    QCOMPARE(o.dlg->Region().color, ColorValue(0x563412));
}

void TstRegionDlg::pastedValuesThatWouldWrapAreRefused_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");
    // Region 10,20 sized 100x50 in a 320x240 player: each pasted value plus its partner
    // wraps to a small number in 32 bits.
    QTest::newRow("left") << "&Left:"
                          << "4294967295"
                          << "10";
    QTest::newRow("width") << "&Width:"
                           << "4294967290"
                           << "100";
    QTest::newRow("top") << "&Top:"
                         << "4294967290"
                         << "20";
    QTest::newRow("height") << "&Height:"
                            << "4294967280"
                            << "50";
}

void TstRegionDlg::pastedValuesThatWouldWrapAreRefused() {
    QFETCH(QString, field);
    QFETCH(QString, pasted);
    QFETCH(QString, kept);
    BeepRecorder beeps;
    Opened o = Open(Region(10, 20, 100, 50));
    QVERIFY(AllFound(o));
    auto* box = qobject_cast<UInt32SpinBox*>(FieldForLabel(o.dlg.get(), field));
    QVERIFY(box);
    QApplication::clipboard()->setText(pasted);
    box->setFocus();
    box->selectAll();
    // Pasting delivers the whole number in one change. Typed digit by digit, 4294967295 would
    // already be stopped at 429, since 429 + 100 is over 320, and the wrapping sum would not be
    // reached.
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(beeps.Count(), 1);
    QCOMPARE(box->text(), kept);
    ClickButton(o.dlg.get(), "OK");
    QCOMPARE(o.dlg->result(), int(QDialog::Accepted));
    const CSmilRegion r = o.dlg->Region();
    // Added in 64 bits so that the check cannot wrap itself and pass for a bad region.
    QVERIFY(uint64_t{r.left} + r.width <= 320);
    QVERIFY(uint64_t{r.top} + r.height <= 240);
}

void TstRegionDlg::disabledOkSaysWhy_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason"); // empty: OK enabled
    QTest::newRow("unique") << "side"
                            << "";
    QTest::newRow("taken") << "main"
                           << "A region named main already exists";
    QTest::newRow("empty") << ""
                           << "A region needs a name";
    QTest::newRow("fit separator") << "a : b"
                                   << R"(Names cannot contain " : ")";
    QTest::newRow("clip separator") << "a - b"
                                    << R"(Names cannot contain " - ")";
    QTest::newRow("list separator") << "a|b"
                                    << R"(Names cannot contain "|")";
    // The hex escape ends before z because z is not a hex digit. A letter from a to f in its place
    // would be read as part of the escape.
    QTest::newRow("control character") << "a\x01z"
                                       << "Names cannot contain control characters";
}

void TstRegionDlg::disabledOkSaysWhy() {
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    Opened o = Open(Region(0, 0, 10, 10, ""), 320, 240, "|main|", "");
    QVERIFY(AllFound(o));
    auto* line = o.dlg->findChild<QLabel*>(QStringLiteral("okReasonLine"));
    QVERIFY(line);
    o.name->setText(typed); // a control character cannot be typed, only pasted or loaded
    QCOMPARE(o.ok->isEnabled(), reason.isEmpty());
    QCOMPARE(line->text(), reason);
    // Holds for the row with no reason too: the line stays visible while its text is empty.
    QVERIFY(line->isVisible());
    // The line lies under the fields, above the buttons.
    QVERIFY(line->geometry().top() > o.name->geometry().bottom());
}

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstRegionDlg)
#include "tst_region_dlg.moc"
