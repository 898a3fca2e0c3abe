/*
 * Drives the player dialog through its visible widgets: a test sets the inputs, shows the dialog,
 * finds the fields by their labels, types or clicks, and then checks the fields, the getters and
 * the stored "Player" keys. The last two tests run the whole edit command on a document instead,
 * which brings in the regions and the modified flag. Settings go to a temporary store made inside
 * the test, so no test depends on what another one wrote. An answer to a modal box has to be
 * registered before the click that opens the box.
 */
#include <QColorDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "dialogs/document_commands.h"
#include "dialogs/player_dlg.h"
#include "dialogs/uint32_spinbox.h"
#include "edit/document_editor.h"
#include "model/document.h"
#include "support/modal.h"
#include "support/temp_settings.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {
// Points at widgets that belong to the dialog, so it must not be used once the dialog is gone.
struct Fields {
    UInt32SpinBox* width = nullptr;
    UInt32SpinBox* height = nullptr;
    QLineEdit* color = nullptr;
    bool Found() const { return width && height && color; }
};

// qobject_cast turns a widget of another type into null instead of a wrong pointer, and Found()
// then reports that as a plain test failure.
Fields Find(QWidget* dlg) {
    return {qobject_cast<UInt32SpinBox*>(FieldForLabel(dlg, "&Width:")),
            qobject_cast<UInt32SpinBox*>(FieldForLabel(dlg, "&Height:")),
            qobject_cast<QLineEdit*>(FieldForLabel(dlg, "Color:"))};
}
} // namespace

// Qt Test runs the private slots in the order they are declared; a new test must be declared among
// them to run at all.
class TstPlayerDlg : public QObject {
    Q_OBJECT
  private slots:
    void defaultsFromAnEmptyStore();
    void storedDefaultsFillMissingInputs();
    void inputsWinOverTheStore();
    void spinnerRanges();
    void okWritesThePlayerKeys();
    void cancelWritesNothing();
    void clippingQuestionNoKeepsOpenYesCloses();
    void noQuestionAtOrAboveTheMinimum();
    void emptyFieldIsRefused();
    void colourChoice();
    void editPlayerAttributesClipsTheRegions();
    void editPlayerAttributesCancelChangesNothing();
};

// No key is stored and no setter is called, so 320 x 213 and black can only be the dialog's own
// fallbacks.
void TstPlayerDlg::defaultsFromAnEmptyStore() {
    TempSettings settings;
    CPlayerDlg dlg(settings.Store(), nullptr);
    dlg.show();
    const Fields f = Find(&dlg);
    QVERIFY(f.Found());
    QCOMPARE(dlg.windowTitle(), QString("Set Player Attributes"));
    QCOMPARE(f.width->text(), QString("320"));
    QCOMPARE(f.height->text(), QString("213"));
    QCOMPARE(f.color->text(), QString("#000000"));
    QVERIFY(f.color->isReadOnly());
    QVERIFY(FindButton(&dlg, "&Select"));
    QVERIFY(qobject_cast<QPushButton*>(FindButton(&dlg, "OK"))->isDefault());
    QVERIFY(FindButton(&dlg, "Cancel"));
}

void TstPlayerDlg::storedDefaultsFillMissingInputs() {
    TempSettings settings;
    settings.Store().WriteProfileInt("Player", "Width", 640);
    settings.Store().WriteProfileInt("Player", "Height", 480);
    // Green is the middle byte, so this value reads the same in either byte order; the tests with
    // red and blue pin the order down.
    settings.Store().WriteProfileInt("Player", "Color", 0x00FF00);
    CPlayerDlg dlg(settings.Store(), nullptr);
    // Zero and kNoColor stand for "not given", which is what lets the stored values through.
    dlg.SetWidth(0);
    dlg.SetHeight(0);
    dlg.SetColor(kNoColor);
    dlg.show();
    const Fields f = Find(&dlg);
    QCOMPARE(f.width->text(), QString("640"));
    QCOMPARE(f.height->text(), QString("480"));
    QCOMPARE(f.color->text(), QString("#00FF00"));
}

void TstPlayerDlg::inputsWinOverTheStore() {
    TempSettings settings;
    settings.Store().WriteProfileInt("Player", "Width", 640);
    CPlayerDlg dlg(settings.Store(), nullptr);
    dlg.SetWidth(2000); // above the spinner range: shown as stored
    dlg.SetHeight(100);
    // A colour value keeps red in its lowest byte, so 0x0000FF is shown as #FF0000.
    dlg.SetColor(0x0000FF);
    dlg.show();
    const Fields f = Find(&dlg);
    QCOMPARE(f.width->text(), QString("2000"));
    QCOMPARE(f.height->text(), QString("100"));
    QCOMPARE(f.color->text(), QString("#FF0000"));
}

// Both fields start one step inside a limit and get two key presses: the first reaches the limit,
// the second must change nothing. Width goes 1023, 1024, 1024 and height 11, 10, 10.
void TstPlayerDlg::spinnerRanges() {
    TempSettings settings;
    CPlayerDlg dlg(settings.Store(), nullptr);
    dlg.SetWidth(1023);
    dlg.SetHeight(11);
    dlg.show();
    const Fields f = Find(&dlg);
    f.width->setFocus();
    QTest::keyClick(f.width, Qt::Key_Up);
    QTest::keyClick(f.width, Qt::Key_Up);
    QCOMPARE(f.width->value(), 1024u);
    f.height->setFocus();
    QTest::keyClick(f.height, Qt::Key_Down);
    QTest::keyClick(f.height, Qt::Key_Down);
    QCOMPARE(f.height->value(), 10u);
    // 768 is the upper limit of the height, so Up has no room left.
    TypeInto(f.height, "768");
    QTest::keyClick(f.height, Qt::Key_Up);
    QCOMPARE(f.height->value(), 768u);
}

void TstPlayerDlg::okWritesThePlayerKeys() {
    TempSettings settings;
    CPlayerDlg dlg(settings.Store(), nullptr);
    dlg.show();
    const Fields f = Find(&dlg);
    TypeInto(f.width, "400");
    TypeInto(f.height, "300");
    QVERIFY(ClickButton(&dlg, "OK"));
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.Width(), 400u);
    QCOMPARE(dlg.Height(), 300u);
    QCOMPARE(dlg.Color(), ColorValue(0));
    // Reads through a newly opened store, so the values must really have been written out. The
    // fallback of -1 differs from the expected values, which makes a missing key fail, even for
    // the colour, where 0 is a real value.
    auto again = settings.Reopen();
    QCOMPARE(again->GetProfileInt("Player", "Width", -1), 400);
    QCOMPARE(again->GetProfileInt("Player", "Height", -1), 300);
    QCOMPARE(again->GetProfileInt("Player", "Color", -1), 0);
}

void TstPlayerDlg::cancelWritesNothing() {
    TempSettings settings;
    CPlayerDlg dlg(settings.Store(), nullptr);
    dlg.SetWidth(500);
    dlg.show();
    TypeInto(Find(&dlg).width, "400");
    QVERIFY(ClickButton(&dlg, "Cancel"));
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    // The getter still gives the 500 set before showing; the typed 400 is dropped on Cancel.
    QCOMPARE(dlg.Width(), 500u);
    QVERIFY(!settings.Contains("Player", "Width"));
    QVERIFY(!settings.Contains("Player", "Color"));
}

// The minimum is 300 x 100. The typed width of 250 falls below it while the height of 240 does
// not, so one short side is enough to raise the question.
void TstPlayerDlg::clippingQuestionNoKeepsOpenYesCloses() {
    TempSettings settings;
    CPlayerDlg dlg(settings.Store(), nullptr);
    dlg.SetWidth(320);
    dlg.SetHeight(240);
    dlg.SetColor(0);
    dlg.SetMinimumSize(300, 100);
    dlg.show();
    const Fields f = Find(&dlg);
    TypeInto(f.width, "250");

    // The handler fills these through references while the box is open; they are compared after it
    // has been answered.
    QString text;
    bool noIsDefault = false;
    bool question = false;
    auto no = AnswerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // With any other kind of modal the text stays empty and the comparison below fails,
        // instead of a null pointer being used.
        if (box) {
            text = box->text();
            question = box->icon() == QMessageBox::Question;
            noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
        }
        ClickButton(modal, QDialogButtonBox::No);
    });
    QVERIFY(ClickButton(&dlg, "OK"));
    QVERIFY(WaitAnswered(no));
    QCOMPARE(text, QString("The new dimensions will clip\nat least one of the regions defined.\n\n"
                           "Would you still like to continue?\n"));
    QVERIFY(question);
    QVERIFY(noIsDefault);
    QVERIFY(dlg.isVisible());
    QCOMPARE(f.width->text(), QString("250"));
    QVERIFY(!settings.Contains("Player", "Width"));

    // The earlier No is not remembered: the same OK click asks again, and this time Yes accepts
    // and stores the width.
    auto yes = AnswerNextModal([](QWidget* modal) { ClickButton(modal, QDialogButtonBox::Yes); });
    QVERIFY(ClickButton(&dlg, "OK"));
    QVERIFY(WaitAnswered(yes));
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.Width(), 250u);
    QCOMPARE(settings.Reopen()->GetProfileInt("Player", "Width", -1), 250);
}

// The minimum itself is still allowed: 300 x 200 against a minimum of 300 x 200 asks nothing. A
// minimum of 0 x 0 never asks, even for 10 x 10.
void TstPlayerDlg::noQuestionAtOrAboveTheMinimum() {
    struct Case {
        uint32_t minW, minH;
        const char* w;
        const char* h;
    };
    for (const Case& c : {Case{0, 0, "10", "10"}, Case{300, 200, "300", "200"}}) {
        TempSettings settings;
        CPlayerDlg dlg(settings.Store(), nullptr);
        dlg.SetMinimumSize(c.minW, c.minH);
        dlg.show();
        const Fields f = Find(&dlg);
        TypeInto(f.width, c.w);
        TypeInto(f.height, c.h);
        // Stands guard only over the OK click, where a clipping question would show up in its
        // count.
        ModalGuard guard;
        QVERIFY(ClickButton(&dlg, "OK"));
        QCOMPARE(guard.Count(), 0);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
}

void TstPlayerDlg::emptyFieldIsRefused() {
    TempSettings settings;
    CPlayerDlg dlg(settings.Store(), nullptr);
    dlg.show();
    const Fields f = Find(&dlg);
    TypeInto(f.height, "");
    QString text;
    auto answer = AnswerNextModal([&](QWidget* modal) {
        text = MessageText(modal);
        ClickButton(modal, QDialogButtonBox::Ok);
    });
    QVERIFY(ClickButton(&dlg, "OK"));
    QVERIFY(WaitAnswered(answer));
    QVERIFY(!text.isEmpty());
    QVERIFY(dlg.isVisible());
    // The focus may sit on the spin box or on the line edit inside it; both count as the height
    // field.
    QVERIFY(dlg.focusWidget() == f.height || dlg.focusWidget()->parentWidget() == f.height);
    // The width was valid, yet it is not stored either: the fields are checked before the first
    // key is written.
    QVERIFY(!settings.Contains("Player", "Width"));
}

// Follows a colour both ways between the stored byte order and QColor: 0x00FF0000 opens the picker
// on blue, and the picked #123456 comes back as 0x563412.
void TstPlayerDlg::colourChoice() {
    TempSettings settings;
    CPlayerDlg dlg(settings.Store(), nullptr);
    dlg.SetColor(0x00FF0000); // blue
    dlg.show();
    const Fields f = Find(&dlg);
    QColor seen;
    auto answer = AnswerNextModal([&](QWidget* modal) {
        if (auto* picker = qobject_cast<QColorDialog*>(modal)) {
            seen = picker->currentColor();
            picker->setCurrentColor(QColor(0x12, 0x34, 0x56));
        }
        ClickButton(modal, QDialogButtonBox::Ok);
    });
    QVERIFY(ClickButton(&dlg, "&Select"));
    QVERIFY(WaitAnswered(answer));
    QCOMPARE(seen, QColor(0, 0, 255));
    QCOMPARE(f.color->text(), QString("#123456"));
    QVERIFY(ClickButton(&dlg, "OK"));
    QCOMPARE(dlg.Color(), ColorValue(0x563412));
    QCOMPARE(settings.Reopen()->GetProfileInt("Player", "Color", -1), 0x563412);
}

void TstPlayerDlg::editPlayerAttributesClipsTheRegions() {
    TempSettings settings;
    CKelvaneDoc doc;
    DocumentEditor editor(doc);
    // The height comes first in PlayerAttributes: this player is 320 wide and 240 high.
    doc.SetPlayer(PlayerAttributes{240, 320, 0});
    // Region "a" spans x from 100 to 300. At a player width of 250 it keeps its left edge and
    // shrinks to 250 - 100 = 150; region "b" ends at x = 50 and is left alone.
    doc.Regions().AddRegion(CSmilRegion("a", "", 100, 0, 200, 100, kNoColor, -1));
    doc.Regions().AddRegion(CSmilRegion("b", "", 0, 0, 50, 240, kNoColor, -1));
    // Clears the flag after the setup, so that a set flag at the end comes from the edit alone.
    doc.SetModifiedFlag(false);

    auto answer = AnswerNextModal([](QWidget* dlg) {
        // The minimum is the regions' extent: 300 wide, 240 high.
        TypeInto(FieldForLabel(dlg, "&Width:"), "250");
        // Registered from inside the first handler, because the question appears only while the OK
        // click below is being handled.
        auto question =
            AnswerNextModal([](QWidget* box) { ClickButton(box, QDialogButtonBox::Yes); });
        ClickButton(dlg, "OK");
    });
    QVERIFY(EditPlayerAttributes(nullptr, editor, settings.Store()));
    // Shows that the dialog really opened and was answered by the handler.
    QVERIFY(answer->ran);
    QCOMPARE(doc.Player(), (PlayerAttributes{240, 250, 0}));
    QCOMPARE(doc.Regions().At(0).width, 150u);
    QCOMPARE(doc.Regions().At(1).height, 240u);
    QVERIFY(doc.IsModified());
}

void TstPlayerDlg::editPlayerAttributesCancelChangesNothing() {
    TempSettings settings;
    CKelvaneDoc doc;
    DocumentEditor editor(doc);
    doc.Regions().AddRegion(CSmilRegion("a", "", 100, 0, 200, 100, kNoColor, -1));
    doc.SetModifiedFlag(false);
    auto answer = AnswerNextModal([](QWidget* dlg) {
        TypeInto(FieldForLabel(dlg, "&Width:"), "50");
        ClickButton(dlg, "Cancel");
    });
    QVERIFY(!EditPlayerAttributes(nullptr, editor, settings.Store()));
    QVERIFY(answer->ran);
    // The test never sets a player, so a default one means that the typed 50 did not reach the
    // document.
    QCOMPARE(doc.Player(), PlayerAttributes{});
    QCOMPARE(doc.Regions().At(0).width, 200u);
    QVERIFY(!doc.IsModified());
    QVERIFY(!settings.Contains("Player", "Width"));
}

QTEST_MAIN(TstPlayerDlg)
#include "tst_player_dlg.moc"
