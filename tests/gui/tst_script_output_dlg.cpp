/*
 * Checks the script output dialog together with the settings store it reads from and writes to.
 * Each test makes its own temporary store, sometimes fills it first, opens the dialog over it and
 * works the controls. The dialog shows stored values or defaults; OK writes the values to the
 * "Script" section and Cancel leaves the section without them. Tests that check what was saved
 * read it through a reopened store, not from the dialog's own copy.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "dialogs/script_output_dlg.h"
#include "dialogs/uint32_spinbox.h"
#include "support/modal.h"
#include "support/temp_settings.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {
// The pointers belong to the dialog and must not outlive it. One that was not found, or has
// another class, is null, and Found() tells whether all five are there.
struct Controls {
    UInt32SpinBox* indent = nullptr;
    QCheckBox* verbose = nullptr;
    QCheckBox* useName = nullptr;
    QComboBox* timeFormat = nullptr;
    QCheckBox* metafile = nullptr;
    bool Found() const { return indent && verbose && useName && timeFormat && metafile; }
};

// Number and list fields are found through their labels, check boxes through their own captions.
// The ampersands are part of the texts searched for, so moving a shortcut letter in the dialog
// means changing it here.
Controls Find(QWidget* dlg) {
    Controls c;
    c.indent = qobject_cast<UInt32SpinBox*>(FieldForLabel(dlg, "&Indent Level:"));
    c.timeFormat = qobject_cast<QComboBox*>(FieldForLabel(dlg, "&Time Format:"));
    c.verbose = qobject_cast<QCheckBox*>(FindButton(dlg, "Generate &Verbose Output"));
    c.useName = qobject_cast<QCheckBox*>(FindButton(dlg, "Use Color &Names"));
    c.metafile = qobject_cast<QCheckBox*>(FindButton(dlg, "Generate &Metafile"));
    return c;
}

// The keys the dialog keeps in the "Script" section. The tests for a cancelled and a refused
// dialog go through them to show that nothing was written, so a new option belongs here too.
const char* const kKeys[] = {"Indent", "TimeFormat", "Verbose", "UseName", "GenRAM"};
} // namespace

class TstScriptOutputDlg : public QObject {
    Q_OBJECT
  private slots:
    void defaultsFromAnEmptyStore();
    void storedValuesAreShown();
    void typing25Stores25();
    void spinnerRunsFromZeroToTen();
    void cancelAfterChangingEverythingWritesNothing();
    void okWritesEveryKey();
    void emptyIndentIsRefused();
};

void TstScriptOutputDlg::defaultsFromAnEmptyStore() {
    TempSettings settings;
    CScriptOutputDlg dlg(settings.Store(), nullptr);
    dlg.show();
    QCOMPARE(dlg.windowTitle(), QString("Define Script Output"));
    const Controls c = Find(&dlg);
    QVERIFY(c.Found());
    QCOMPARE(c.indent->text(), QString("3"));
    QCOMPARE(c.timeFormat->currentText(), QString("milliseconds"));
    QCOMPARE(c.timeFormat->count(), 2);
    QCOMPARE(c.timeFormat->itemText(0), QString("dd:hh:mm:ss.xyz"));
    // The time format is shown but cannot be changed here, and its label has to be disabled along
    // with it.
    QVERIFY(!c.timeFormat->isEnabled());
    QLabel* timeLabel = nullptr;
    for (QLabel* l : dlg.findChildren<QLabel*>())
        if (l->text() == "&Time Format:")
            timeLabel = l;
    QVERIFY(timeLabel && !timeLabel->isEnabled());
    QVERIFY(c.verbose->isChecked());
    QVERIFY(c.useName->isChecked());
    QVERIFY(c.metafile->isChecked());
    QCOMPARE(dlg.Options().Indent, 3);
    QVERIFY(qobject_cast<QPushButton*>(FindButton(&dlg, "OK"))->isDefault());
}

void TstScriptOutputDlg::storedValuesAreShown() {
    TempSettings settings;
    // UseName is left out on purpose: with the other check boxes stored as 0, it must still come
    // up ticked from its default.
    settings.Store().WriteProfileInt("Script", "Indent", 7);
    settings.Store().WriteProfileInt("Script", "TimeFormat", 0);
    settings.Store().WriteProfileInt("Script", "Verbose", 0);
    settings.Store().WriteProfileInt("Script", "GenRAM", 0);
    CScriptOutputDlg dlg(settings.Store(), nullptr);
    dlg.show();
    const Controls c = Find(&dlg);
    QCOMPARE(c.indent->text(), QString("7"));
    QCOMPARE(c.timeFormat->currentText(), QString("dd:hh:mm:ss.xyz"));
    QVERIFY(!c.verbose->isChecked());
    QVERIFY(c.useName->isChecked());
    QVERIFY(!c.metafile->isChecked());
}

void TstScriptOutputDlg::typing25Stores25() {
    TempSettings settings;
    CScriptOutputDlg dlg(settings.Store(), nullptr);
    dlg.show();
    TypeInto(Find(&dlg).indent, "25");
    QVERIFY(ClickButton(&dlg, "OK"));
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.Options().Indent, 25);
    // The spinner's arrows stop at 10, but a typed number may be larger. The fallback of -1 makes
    // a missing key differ from any value expected here.
    QCOMPARE(settings.Reopen()->GetProfileInt("Script", "Indent", -1), 25);
}

void TstScriptOutputDlg::spinnerRunsFromZeroToTen() {
    TempSettings settings;
    settings.Store().WriteProfileInt("Script", "Indent", 9);
    CScriptOutputDlg dlg(settings.Store(), nullptr);
    dlg.show();
    UInt32SpinBox* indent = Find(&dlg).indent;
    indent->setFocus();
    QTest::keyClick(indent, Qt::Key_Up);
    QTest::keyClick(indent, Qt::Key_Up);
    QCOMPARE(indent->text(), QString("10"));
    // One above the lower end: the first Down gives 0 and the second must not go below it.
    TypeInto(indent, "1");
    QTest::keyClick(indent, Qt::Key_Down);
    QTest::keyClick(indent, Qt::Key_Down);
    QCOMPARE(indent->text(), QString("0"));
}

void TstScriptOutputDlg::cancelAfterChangingEverythingWritesNothing() {
    TempSettings settings;
    CScriptOutputDlg dlg(settings.Store(), nullptr);
    dlg.show();
    const Controls c = Find(&dlg);
    TypeInto(c.indent, "8");
    QTest::mouseClick(c.verbose, Qt::LeftButton);
    QTest::mouseClick(c.useName, Qt::LeftButton);
    QTest::mouseClick(c.metafile, Qt::LeftButton);
    QVERIFY(!c.metafile->isChecked());
    QVERIFY(ClickButton(&dlg, "Cancel"));
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    // Asks whether the key exists, because reading it with a default could not tell an unwritten
    // key from a written default.
    for (const char* key : kKeys)
        QVERIFY2(!settings.Contains("Script", key), key);
    // Options() still gives the values from opening, although the controls now show 8 and an
    // unticked box.
    QCOMPARE(dlg.Options().Indent, 3);
    QCOMPARE(dlg.Options().GenRAM, 1);
}

void TstScriptOutputDlg::okWritesEveryKey() {
    TempSettings settings;
    CScriptOutputDlg dlg(settings.Store(), nullptr);
    dlg.show();
    const Controls c = Find(&dlg);
    QTest::mouseClick(c.verbose, Qt::LeftButton);
    QTest::mouseClick(c.metafile, Qt::LeftButton);
    QVERIFY(ClickButton(&dlg, "OK"));
    auto again = settings.Reopen();
    // Indent, TimeFormat and UseName were not touched, yet they are stored with their defaults,
    // even the disabled time format.
    QCOMPARE(again->GetProfileInt("Script", "Indent", -1), 3);
    QCOMPARE(again->GetProfileInt("Script", "TimeFormat", -1), 1);
    QCOMPARE(again->GetProfileInt("Script", "Verbose", -1), 0);
    QCOMPARE(again->GetProfileInt("Script", "UseName", -1), 1);
    QCOMPARE(again->GetProfileInt("Script", "GenRAM", -1), 0);
    QCOMPARE(dlg.Options().Verbose, 0);
    QCOMPARE(dlg.Options().GenRAM, 0);
}

void TstScriptOutputDlg::emptyIndentIsRefused() {
    TempSettings settings;
    CScriptOutputDlg dlg(settings.Store(), nullptr);
    dlg.show();
    TypeInto(Find(&dlg).indent, "");
    QString text;
    // The text is copied out while the message box is open and compared after WaitAnswered(), when
    // the box has been answered.
    auto answer = AnswerNextModal([&](QWidget* modal) {
        text = MessageText(modal);
        ClickButton(modal, QDialogButtonBox::Ok);
    });
    QVERIFY(ClickButton(&dlg, "OK"));
    QVERIFY(WaitAnswered(answer));
    QCOMPARE(text, QString("Please enter an integer."));
    // A refused number leaves the dialog open and the store untouched, so the user can correct the
    // entry.
    QVERIFY(dlg.isVisible());
    for (const char* key : kKeys)
        QVERIFY2(!settings.Contains("Script", key), key);

    // A number beyond a signed 32-bit value is refused the same way.
    TypeInto(Find(&dlg).indent, "2147483648");
    answer = AnswerNextModal([](QWidget* modal) { ClickButton(modal, QDialogButtonBox::Ok); });
    QVERIFY(ClickButton(&dlg, "OK"));
    QVERIFY(WaitAnswered(answer));
    QVERIFY(dlg.isVisible());
    // The largest signed 32-bit value, one below the refused number, is accepted in the same
    // dialog after both refusals.
    TypeInto(Find(&dlg).indent, "2147483647");
    QVERIFY(ClickButton(&dlg, "OK"));
    QCOMPARE(dlg.Options().Indent, 2147483647);
}

QTEST_MAIN(TstScriptOutputDlg)
#include "tst_script_output_dlg.moc"
