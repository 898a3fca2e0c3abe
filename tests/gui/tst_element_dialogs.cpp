// The clip, element and hyperlink dialogs driven through their own widgets.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "dialogs/uint32_spinbox.h"
#include "model/labels.h"
#include "support/fake_file_chooser.h"
#include "support/modal.h"
#include "support/temp_settings.h"
#include "view/clip_path_check.h"
#include "view/element_dialogs.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {

// Runs the dialog modally and lets `drive` work its widgets; when `drive` leaves the dialog
// open (a failed check returned early) it is cancelled, so the test never hangs.
int RunDriven(QDialog& dlg, const std::function<void(QWidget*)>& drive) {
    // The handler holds its own copy of this pointer and of drive. What drive itself captures by
    // reference is in the calling test, which stays on the stack until exec() returns.
    QDialog* target = &dlg;
    auto answer = AnswerNextModal([target, drive](QWidget* modal) {
        drive(modal);
        // A dialog that drive closed with OK is hidden by now. The check matters for more than the
        // open case: calling reject() on an accepted dialog would overwrite its result with
        // Rejected.
        if (target->isVisible())
            target->reject();
    });
    const int result = dlg.exec();
    // QVERIFY and QFAIL expand to a plain return, which does not fit a function that returns int,
    // so the failure is recorded directly and the result is still handed back.
    if (!answer->ran)
        QTest::qFail("the dialog was not answered", __FILE__, __LINE__);
    return result;
}

// Answers the next message box with OK and keeps its text.
std::shared_ptr<ModalAnswer> AnswerMessage(QString* text) {
    // Call this before the click that raises the box. The string is filled only when the box is
    // answered, so it must outlive that moment and stays empty if no box appears.
    return AnswerNextModal([text](QWidget* box) {
        *text = MessageText(box);
        ClickButton(box, QDialogButtonBox::Ok);
    });
}

// The label is given with its mnemonic ampersand. A field of another widget type comes back as
// null from the cast, which is why some tests check the pointer before using it.
QComboBox* RegionBox(QWidget* w) {
    return qobject_cast<QComboBox*>(FieldForLabel(w, "&Region:"));
}
QLineEdit* LocationField(QWidget* w) {
    return qobject_cast<QLineEdit*>(FieldForLabel(w, "&Location:"));
}
UInt32SpinBox* NumberField(QWidget* w, const char* label) {
    return qobject_cast<UInt32SpinBox*>(FieldForLabel(w, label));
}
// A missing OK button counts as disabled.
bool OkEnabled(QWidget* w) {
    QAbstractButton* ok = FindButton(w, QDialogButtonBox::Ok);
    return ok && ok->isEnabled();
}
// The field holds the focus of its window (the window itself may still be waking up from the
// message box that just closed).
bool HoldsFocus(QWidget* dialog, QWidget* field) {
    // Fields such as the editable combo box and the spin box contain a line edit that can hold the
    // focus itself, so a descendant of the field is accepted as well as the field.
    QWidget* f = dialog->focusWidget();
    return f && (f == field || field->isAncestorOf(f));
}
// Reads the text of the inner line edit, not the numeric value, so a test compares what the user
// would see, including an empty field.
QString FieldText(UInt32SpinBox* f) {
    return f ? f->findChild<QLineEdit*>()->text() : QString();
}

} // namespace

// Each test follows one path: fill the dialog through its setters, work the widgets inside
// RunDriven, then compare the getters after exec() has returned. A failed QVERIFY inside a driver
// lambda leaves only that lambda, so the rest of the test still runs. Locals captured by reference
// carry what was seen while the dialog was open out to the later checks.
class TestElementDialogs : public QObject {
    Q_OBJECT

  private slots:
    void regionBoxListsSortedNamesAndSelectsExactMatch();
    // Qt Test pairs functions by name: the one ending in _data fills a table, and its partner then
    // runs once for each row, reading the columns with QFETCH. The column names and types must
    // agree between the two.
    void okRuleFollowsRegionAtOpening_data();
    void okRuleFollowsRegionAtOpening();
    void regionTextIsTakenAsTyped_data();
    void regionTextIsTakenAsTyped();
    void regionWithSeparatorIsRefused();
    void locationIgnoresTyping();
    void clipTimesShowInFullAndStepByHundred();
    void clipTimeBeyondRangeIsRefused();
    void storedClipTimesBeyondTheSpinnersConfirm_data();
    void storedClipTimesBeyondTheSpinnersConfirm();
    void browseChecksTheLocationToBeStored_data();
    void browseChecksTheLocationToBeStored();
    void emptyNumberFieldIsRefused();
    void elementDurationZeroRoundTrips();
    void elementAcceptsDurationsAboveSpinnerRange();
    void browseAsksTheRememberingChooser();
    void browseRefusesPathWithSeparator();
    void browseCancelChangesNothing();
    void cancelKeepsInputs();
    void hyperlinkTakesTextAsTyped();
    void clipOkWaitingForARegionSaysWhy();
    void controlCharactersAreRefusedNamingTheField_data();
    void controlCharactersAreRefusedNamingTheField();

  private:
    // Qt Test runs all the slots on one object, so these two are shared between tests. Tests that
    // queue a chooser answer make a chooser of their own, and those that look for stored keys also
    // make their own settings, so that nothing left by another test can count.
    TempSettings settings_;
    FakeFileChooser chooser_;
};

void TestElementDialogs::regionBoxListsSortedNamesAndSelectsExactMatch() {
    CEditClipDlg dlg(settings_.Store(), chooser_);
    dlg.SetCaption("Edit RealMedia Element");
    // Names are separated and enclosed by bars. The order is deliberately unsorted, and "main2"
    // stands before "main" so that a selection by prefix would pick the wrong entry.
    dlg.SetRegionNameList("|main2|Zeta|main|alpha|");
    dlg.SetRegion("main");
    QStringList items;
    QString shown;
    QString title;
    RunDriven(dlg, [&](QWidget* m) {
        title = m->windowTitle();
        QComboBox* box = RegionBox(m);
        QVERIFY(box);
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        shown = box->currentText();
        ClickButton(m, QDialogButtonBox::Ok);
    });
    QCOMPARE(title, QString("Edit RealMedia Element"));
    // The order ignores case. Sorting by character code would put "Zeta" first, because capital
    // letters come before small ones.
    QCOMPARE(items, QStringList({"alpha", "main", "main2", "Zeta"}));
    QCOMPARE(shown, QString("main"));
    QCOMPARE(dlg.Region(), std::string("main"));
}

void TestElementDialogs::okRuleFollowsRegionAtOpening_data() {
    QTest::addColumn<bool>("element");
    QTest::addColumn<bool>("required");
    QTest::addColumn<QString>("region");
    QTest::addColumn<bool>("okAtOpening");
    QTest::addColumn<QString>("shown");
    // In these rows OK starts disabled only where a region is required and none was given. The
    // required column is applied to the clip dialog alone; the element rows carry it as true, but
    // the test does not pass it on.
    QTest::newRow("clip, region required, none") << false << true << "" << false << "";
    QTest::newRow("clip, region optional, none") << false << false << "" << true << "";
    QTest::newRow("clip, region in list") << false << true << "main" << true << "main";
    // A region that is no longer in the list opens with an empty box but OK enabled.
    QTest::newRow("clip, region not in list") << false << true << "gone" << true << "";
    QTest::newRow("element, none") << true << true << "" << false << "";
    QTest::newRow("element, region not in list") << true << true << "gone" << true << "";
}

void TestElementDialogs::okRuleFollowsRegionAtOpening() {
    QFETCH(bool, element);
    QFETCH(bool, required);
    QFETCH(QString, region);
    QFETCH(bool, okAtOpening);
    QFETCH(QString, shown);

    std::unique_ptr<CClipDlgBase> dlg;
    if (element) {
        dlg = std::make_unique<CEditElementDlg>(settings_.Store(), chooser_);
    } else {
        auto clip = std::make_unique<CEditClipDlg>(settings_.Store(), chooser_);
        clip->SetRegionRequired(required);
        dlg = std::move(clip);
    }
    dlg->SetRegionNameList("|main|left|");
    dlg->SetRegion(region.toStdString());
    dlg->SetLocation("a.rm");

    // Starts as the opposite of the expected value, so the comparison below fails if the driver
    // never ran.
    bool okOpen = !okAtOpening;
    bool okAfterChoice = false;
    QString boxText;
    const int result = RunDriven(*dlg, [&](QWidget* m) {
        okOpen = OkEnabled(m);
        boxText = RegionBox(m)->currentText();
        if (!okOpen) {
            // Choosing an entry is what enables OK; typing does not.
            TypeInto(RegionBox(m), "typed");
            QVERIFY(!OkEnabled(m));
            // With no entry selected, Down goes to the first one in the sorted list. That is
            // "left", although "main" was given first.
            QTest::keyClick(RegionBox(m), Qt::Key_Down);
            okAfterChoice = OkEnabled(m);
        }
        ClickButton(m, QDialogButtonBox::Ok);
    });
    QCOMPARE(okOpen, okAtOpening);
    QCOMPARE(boxText, shown);
    QCOMPARE(result, int(QDialog::Accepted));
    if (!okAtOpening) {
        QVERIFY(okAfterChoice);
        QCOMPARE(dlg->Region(), std::string("left")); // entries sorted: left, main
    } else {
        // OK returns what the box shows: an unknown region comes back empty.
        QCOMPARE(QString::fromStdString(dlg->Region()), shown);
    }
}

void TestElementDialogs::regionTextIsTakenAsTyped_data() {
    QTest::addColumn<QString>("typed");
    // The dialog opens on "main", and each row is a text that an editable combo box could turn
    // back into it, by completing a prefix or by matching without regard to case. The cleared row
    // also shows that OK stays usable once the dialog has opened with a region.
    QTest::newRow("a name not in the list") << "backdrop";
    QTest::newRow("a prefix of a listed name") << "mai";
    QTest::newRow("a listed name in other case") << "MAIN";
    QTest::newRow("cleared") << "";
}

void TestElementDialogs::regionTextIsTakenAsTyped() {
    QFETCH(QString, typed);
    CEditClipDlg dlg(settings_.Store(), chooser_);
    dlg.SetRegionNameList("|main|");
    dlg.SetRegion("main");
    RunDriven(dlg, [&](QWidget* m) {
        TypeInto(RegionBox(m), typed);
        ClickButton(m, QDialogButtonBox::Ok);
    });
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(QString::fromStdString(dlg.Region()), typed);
}

void TestElementDialogs::regionWithSeparatorIsRefused() {
    CEditElementDlg dlg(settings_.Store(), chooser_);
    dlg.SetRegionNameList("|main|");
    dlg.SetRegion("main");
    dlg.SetLocation("pic.gif");
    QString message;
    bool stayedOpen = false;
    bool focusOnBox = false;
    RunDriven(dlg, [&](QWidget* m) {
        // The tree labels a clip as region, " - " and location, as in "main - a.rm". A region that
        // contains the separator could not be told apart from a shorter region followed by a
        // longer location.
        TypeInto(RegionBox(m), "main - extra");
        auto box = AnswerMessage(&message);
        ClickButton(m, QDialogButtonBox::Ok);
        stayedOpen = m->isVisible();
        focusOnBox = HoldsFocus(m, RegionBox(m));
        // The same dialog is corrected and confirmed, which shows that a refusal leaves it working
        // and that the refused text does not linger in the result.
        TypeInto(RegionBox(m), "main");
        ClickButton(m, QDialogButtonBox::Ok);
    });
    QVERIFY(message.contains("\" - \""));
    QVERIFY(stayedOpen);
    QVERIFY(focusOnBox);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.Region(), std::string("main"));
}

void TestElementDialogs::locationIgnoresTyping() {
    CEditClipDlg dlg(settings_.Store(), chooser_);
    dlg.SetRegionNameList("|main|");
    dlg.SetRegion("main");
    dlg.SetLocation("clips/a.rm");
    QString shownAfterTyping;
    RunDriven(dlg, [&](QWidget* m) {
        QLineEdit* field = LocationField(m);
        QVERIFY(field);
        // Insertion and deletion are both tried, because a field could block one and still allow
        // the other. The text is typed without replacing the old one first, so any accepted key
        // would show as a change to the path.
        TypeInto(field, "elsewhere.rm", /*replace=*/false);
        QTest::keyClick(field, Qt::Key_Backspace);
        shownAfterTyping = field->text();
        ClickButton(m, QDialogButtonBox::Ok);
    });
    QCOMPARE(shownAfterTyping, QString("clips/a.rm"));
    QCOMPARE(dlg.Location(), std::string("clips/a.rm"));
}

void TestElementDialogs::clipTimesShowInFullAndStepByHundred() {
    CEditClipDlg dlg(settings_.Store(), chooser_);
    dlg.SetRegionRequired(false);
    // 6400000 is the top of the range the arrows can reach, so Up must leave it alone. The end
    // time has room and moves by 100 for each key: 900, 1000, 1100.
    dlg.SetBegin(6400000);
    dlg.SetEnd(900);
    QString beginText;
    QString endAfterUp;
    QString beginAfterUp;
    RunDriven(dlg, [&](QWidget* m) {
        UInt32SpinBox* begin = NumberField(m, "&Begin:");
        UInt32SpinBox* end = NumberField(m, "&End:");
        QVERIFY(begin && end);
        beginText = FieldText(begin);
        begin->setFocus();
        QTest::keyClick(begin, Qt::Key_Up); // already at the top of the range
        beginAfterUp = FieldText(begin);
        end->setFocus();
        QTest::keyClick(end, Qt::Key_Up);
        QTest::keyClick(end, Qt::Key_Up);
        endAfterUp = FieldText(end);
        ClickButton(m, QDialogButtonBox::Ok);
    });
    QCOMPARE(beginText, QString("6400000"));
    QCOMPARE(beginAfterUp, QString("6400000"));
    QCOMPARE(endAfterUp, QString("1100"));
    QCOMPARE(dlg.Begin(), 6400000u);
    QCOMPARE(dlg.End(), 1100u);
}

void TestElementDialogs::clipTimeBeyondRangeIsRefused() {
    // Both fields obey the same limit and show the same message. Each gets a fresh dialog, since
    // the previous one was closed with Cancel.
    for (const char* label : {"&Begin:", "&End:"}) {
        CEditClipDlg dlg(settings_.Store(), chooser_);
        dlg.SetRegionRequired(false);
        dlg.SetBegin(500);
        dlg.SetEnd(900);
        QString message;
        bool stayedOpen = false;
        bool focusOnField = false;
        RunDriven(dlg, [&](QWidget* m) {
            UInt32SpinBox* field = NumberField(m, label);
            // This is one more than the largest value a clip node can hold. A node packs both
            // times into one 32-bit number as 16-bit counts of 100 ms: 0x00320005 is begin 5, or
            // 0.5 s, and end 50, or 5.0 s. The top is therefore 65535 * 100 = 6553500.
            TypeInto(field, "6553501");
            auto box = AnswerMessage(&message);
            ClickButton(m, QDialogButtonBox::Ok);
            // The box has to be answered before the state of the dialog beneath it is read.
            QVERIFY(WaitAnswered(box));
            stayedOpen = m->isVisible();
            focusOnField = HoldsFocus(m, field);
            ClickButton(m, QDialogButtonBox::Cancel);
        });
        QCOMPARE(message, QString("Please enter an integer between 0 and 6553500."));
        QVERIFY2(stayedOpen, label);
        QVERIFY2(focusOnField, label);
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        // The refused value was still in the field when Cancel was clicked, and the getters must
        // go on giving what the setters stored.
        QCOMPARE(dlg.Begin(), 500u);
        QCOMPARE(dlg.End(), 900u);
    }
}

void TestElementDialogs::storedClipTimesBeyondTheSpinnersConfirm_data() {
    QTest::addColumn<uint>("begin");
    QTest::addColumn<uint>("end");
    // 6400100 is a single step of 100 past the arrows' limit and 6553500 is the last value
    // accepted, so the first two rows mark both ends of the gap between the two limits. The third
    // has a begin time above an end of 0, which is confirmed as well.
    QTest::newRow("just beyond the spinners") << 6400100u << 6400100u;
    QTest::newRow("the largest stored") << 6553500u << 6553500u;
    QTest::newRow("begin only") << 6500000u << 0u;
}

// A clip whose times lie beyond the spinners' reach but inside what the node stores is
// confirmed with OK, unchanged.
void TestElementDialogs::storedClipTimesBeyondTheSpinnersConfirm() {
    QFETCH(uint, begin);
    QFETCH(uint, end);
    CEditClipDlg dlg(settings_.Store(), chooser_);
    dlg.SetRegionRequired(false);
    dlg.SetBegin(begin);
    dlg.SetEnd(end);
    // No count can be -1, so a driver that did not run cannot pass for one that saw no message
    // box.
    int questions = -1;
    RunDriven(dlg, [&](QWidget* m) {
        // The guard has to exist before the click to count a box that opens during it.
        ModalGuard guard;
        ClickButton(m, QDialogButtonBox::Ok);
        questions = guard.Count();
    });
    QCOMPARE(questions, 0);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.Begin(), begin);
    QCOMPARE(dlg.End(), end);
}

void TestElementDialogs::emptyNumberFieldIsRefused() {
    CEditElementDlg dlg(settings_.Store(), chooser_);
    dlg.SetRegionNameList("|main|");
    dlg.SetRegion("main");
    dlg.SetDuration(4000);
    QString message;
    bool stayedOpen = false;
    RunDriven(dlg, [&](QWidget* m) {
        UInt32SpinBox* field = NumberField(m, "&Duration:");
        // An empty field must not pass as 0, because 0 is a valid duration that
        // elementDurationZeroRoundTrips confirms without a message.
        TypeInto(field, "");
        auto box = AnswerMessage(&message);
        ClickButton(m, QDialogButtonBox::Ok);
        stayedOpen = m->isVisible();
        TypeInto(field, "2500");
        ClickButton(m, QDialogButtonBox::Ok);
    });
    QCOMPARE(message, QString("Please enter a positive integer."));
    QVERIFY(stayedOpen);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.Duration(), 2500u);
}

void TestElementDialogs::elementDurationZeroRoundTrips() {
    CEditElementDlg dlg(settings_.Store(), chooser_);
    dlg.SetRegionNameList("|main|");
    dlg.SetRegion("main");
    dlg.SetDuration(0);
    QString shown;
    RunDriven(dlg, [&](QWidget* m) {
        shown = FieldText(NumberField(m, "&Duration:"));
        ClickButton(m, QDialogButtonBox::Ok);
    });
    QCOMPARE(shown, QString("0"));
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.Duration(), 0u);
}

void TestElementDialogs::elementAcceptsDurationsAboveSpinnerRange() {
    CEditElementDlg dlg(settings_.Store(), chooser_);
    dlg.SetRegionNameList("|main|");
    dlg.SetRegion("main");
    RunDriven(dlg, [&](QWidget* m) {
        // This is 2^32 - 1, the largest unsigned 32-bit value. It shows that the limit on clip
        // times does not apply to a duration, and that the value does not pass through a signed
        // int on its way to the getter.
        TypeInto(NumberField(m, "&Duration:"), "4294967295");
        ClickButton(m, QDialogButtonBox::Ok);
    });
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.Duration(), 4294967295u);
}

void TestElementDialogs::browseAsksTheRememberingChooser() {
    TempSettings settings;
    FakeFileChooser chooser;
    CEditClipDlg dlg(settings.Store(), chooser);
    dlg.SetCaption("Edit RealText Element");
    dlg.SetSettingsKey("DirRT");
    dlg.SetFilter("RealText Scripts (*.rt)|*.rt||");
    dlg.SetRegionNameList("|main|");
    dlg.SetRegion("main");
    dlg.SetLocation("/media/a.rt");
    // The answer must be queued before the dialog runs, because Browse asks the chooser while
    // exec() is still active.
    chooser.QueueAccept("/home/ann/media/intro.rt", 1);
    QString shown;
    RunDriven(dlg, [&](QWidget* m) {
        ClickButton(m, "&Browse");
        shown = LocationField(m)->text();
        ClickButton(m, QDialogButtonBox::Ok);
    });
    QCOMPARE(chooser.RunCount(), 1);
    // The request is built from the dialog's own setters: the caption becomes the title, the
    // current location the initial file name, and the filter goes through unchanged.
    const FileChooserRequest& req = chooser.LastRequest();
    QCOMPARE(req.title, QString("Edit RealText Element"));
    QCOMPARE(req.initialFileName, QString("/media/a.rt"));
    QCOMPARE(req.filter, QString("RealText Scripts (*.rt)|*.rt||"));
    QCOMPARE(req.defaultExtension, QString());
    QVERIFY(req.saveStyle);
    QCOMPARE(shown, QString("/home/ann/media/intro.rt"));
    QCOMPARE(dlg.Location(), std::string("/home/ann/media/intro.rt"));
    // The choice is split over two entries: the directory under the settings key, and the file
    // name under the same key with "Ref" added. Both are read through a reopened store, not the
    // object the dialog wrote to.
    auto reopened = settings.Reopen();
    QCOMPARE(reopened->GetProfileString("Settings", "DirRT"), std::string("1,/home/ann/media"));
    QCOMPARE(reopened->GetProfileString("Settings", "DirRTRef"), std::string("intro.rt"));
}

void TestElementDialogs::browseRefusesPathWithSeparator() {
    TempSettings settings;
    FakeFileChooser chooser;
    CEditElementDlg dlg(settings.Store(), chooser);
    dlg.SetSettingsKey("DirIMG");
    dlg.SetFilter("Image Files (*.gif; *.jpg)|*.gif;*.jpg||");
    dlg.SetRegionNameList("|main|");
    dlg.SetRegion("main");
    dlg.SetLocation("old.gif");
    // Only the folder name contains the separator. No local base is set, so the whole path would
    // be stored, and that is enough to refuse it.
    chooser.QueueAccept("/home/ann/Holiday - 2024/beach.jpg", 1);
    QString message;
    QString shown;
    RunDriven(dlg, [&](QWidget* m) {
        auto box = AnswerMessage(&message);
        ClickButton(m, "&Browse");
        shown = LocationField(m)->text();
        ClickButton(m, QDialogButtonBox::Ok);
    });
    QCOMPARE(message, ClipSeparatorRefusal(QStringLiteral("/home/ann/Holiday - 2024/beach.jpg")));
    QCOMPARE(shown, QString("old.gif"));
    QCOMPARE(dlg.Location(), std::string("old.gif"));
    QVERIFY(!settings.Contains("Settings", "DirIMG"));
    QVERIFY(!settings.Contains("Settings", "DirIMGRef"));
}

void TestElementDialogs::browseChecksTheLocationToBeStored_data() {
    QTest::addColumn<QString>("localBase");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("refused");
    // The check looks at what remains once the base is taken off the front. Here that is
    // "beach.rm", which is accepted; "/media/a - b.rm" leaves "a - b.rm" and is refused. "/other -
    // x/a.rm" does not begin with its base, so it is judged whole.
    QTest::newRow("separator only in the base removed")
        << "/home/ann/Holiday - 2024/"
        << "/home/ann/Holiday - 2024/beach.rm" << false;
    QTest::newRow("separator in what is left") << "/media/"
                                               << "/media/a - b.rm" << true;
    QTest::newRow("separator outside the base") << "/media/"
                                                << "/other - x/a.rm" << true;
    QTest::newRow("no base") << ""
                             << "/x - y/a.rm" << true;
    QTest::newRow("plain path") << "/media/"
                                << "/media/a.rm" << false;
    QTest::newRow("control character") << "/media/"
                                       << "/media/a\x01b.rm" << true;
}

// Browse checks the location the caller will store (the local base removed) before the
// chooser remembers anything: a refused file stores no chooser key, not even the shared one.
void TestElementDialogs::browseChecksTheLocationToBeStored() {
    QFETCH(QString, localBase);
    QFETCH(QString, path);
    QFETCH(bool, refused);
    TempSettings settings;
    FakeFileChooser chooser;
    CEditClipDlg dlg(settings.Store(), chooser);
    dlg.SetSettingsKey("DirRM");
    dlg.SetRegionRequired(false);
    dlg.SetLocation("old.rm");
    dlg.SetLocalBase(localBase.toStdString());
    chooser.QueueAccept(path, 1);
    QString message;
    RunDriven(dlg, [&](QWidget* m) {
        std::shared_ptr<ModalAnswer> box;
        // The answer is armed before Browse is clicked. In the accepted rows nothing is armed, and
        // the guard's count shows that no box came up.
        if (refused)
            box = AnswerMessage(&message);
        ModalGuard guard;
        ClickButton(m, "&Browse");
        if (refused)
            QVERIFY(WaitAnswered(box));
        else
            QCOMPARE(guard.Count(), 0);
        ClickButton(m, QDialogButtonBox::Ok);
    });
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    if (refused) {
        // The expected message depends on what is wrong with the path, and it quotes the path as
        // chosen, not the part left after the base is removed.
        QCOMPARE(message, path.contains(QLatin1String(" - ")) ? ClipSeparatorRefusal(path)
                                                              : ClipControlCharacterRefusal(path));
        QCOMPARE(dlg.Location(), std::string("old.rm"));
        // "File" and "FileRef" are the shared entries; the other two belong to this dialog's
        // settings key.
        for (const char* key : {"DirRM", "DirRMRef", "File", "FileRef"})
            QVERIFY2(!settings.Contains("Settings", key), key);
    } else {
        // The getter gives the full path. The dialog uses the base only for its check, and
        // removing it from the stored location is left to the caller.
        QCOMPARE(dlg.Location(), path.toStdString());
        QVERIFY(settings.Contains("Settings", "DirRM"));
    }
}

void TestElementDialogs::browseCancelChangesNothing() {
    TempSettings settings;
    FakeFileChooser chooser;
    CEditClipDlg dlg(settings.Store(), chooser);
    dlg.SetSettingsKey("DirRM");
    dlg.SetRegionRequired(false);
    dlg.SetLocation("a.rm");
    chooser.QueueCancel();
    QString shown;
    RunDriven(dlg, [&](QWidget* m) {
        ClickButton(m, "&Browse");
        shown = LocationField(m)->text();
        ClickButton(m, QDialogButtonBox::Ok);
    });
    // Without this check the test would also pass if Browse had never asked the chooser.
    QCOMPARE(chooser.RunCount(), 1);
    QCOMPARE(shown, QString("a.rm"));
    QCOMPARE(dlg.Location(), std::string("a.rm"));
    QVERIFY(!settings.Contains("Settings", "DirRM"));
}

void TestElementDialogs::cancelKeepsInputs() {
    FakeFileChooser chooser;
    chooser.QueueAccept("/media/new.rm", 1);
    CEditClipDlg dlg(settings_.Store(), chooser);
    dlg.SetRegionNameList("|main|left|");
    dlg.SetRegion("main");
    dlg.SetLocation("a.rm");
    dlg.SetBegin(500);
    dlg.SetEnd(900);
    // Browse and the number fields change only what the dialog shows. The getters take over the
    // widgets' contents on OK, so after Cancel they must still give the values set above.
    RunDriven(dlg, [&](QWidget* m) {
        QTest::keyClick(RegionBox(m), Qt::Key_Down);
        ClickButton(m, "&Browse");
        TypeInto(NumberField(m, "&Begin:"), "1200");
        TypeInto(NumberField(m, "&End:"), "3400");
        ClickButton(m, QDialogButtonBox::Cancel);
    });
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(dlg.Region(), std::string("main"));
    QCOMPARE(dlg.Location(), std::string("a.rm"));
    QCOMPARE(dlg.Begin(), 500u);
    QCOMPARE(dlg.End(), 900u);
}

void TestElementDialogs::hyperlinkTakesTextAsTyped() {
    // One run of the dialog: the address it opens with, the text typed over it, whether it is
    // closed with OK or Cancel, and what the getter must then give.
    struct Case {
        std::string url;
        QString typed;
        bool ok;
        std::string expected;
    };
    // The spaces in the first case must survive, so the text is not trimmed. The second shows that
    // an empty address is accepted, and the third that Cancel keeps the old one.
    const Case cases[] = {
        {"http://a.example/x.html", "  http://b.example/ ", true, "  http://b.example/ "},
        {"http://a.example/x.html", "", true, ""},
        {"http://a.example/x.html", "http://changed", false, "http://a.example/x.html"},
    };
    for (const Case& c : cases) {
        CHyperlinkDlg dlg;
        dlg.SetUrl(c.url);
        QString title;
        QString shown;
        RunDriven(dlg, [&](QWidget* m) {
            title = m->windowTitle();
            auto* field = qobject_cast<QLineEdit*>(FieldForLabel(m, "&URL:"));
            QVERIFY(field);
            shown = field->text();
            TypeInto(field, c.typed);
            ClickButton(m, c.ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        });
        QCOMPARE(title, QString("Set Hypertext Link"));
        QCOMPARE(shown, QString::fromStdString(c.url));
        QCOMPARE(dlg.Url(), c.expected);
    }
}

void TestElementDialogs::clipOkWaitingForARegionSaysWhy() {
    CEditClipDlg dlg(settings_.Store(), chooser_);
    dlg.SetRegionNameList("|main|");
    dlg.SetLocation("a.rm");
    QString before, after;
    // Both start as the opposite of what is expected, so the checks fail if the driver stops
    // early.
    bool enabledBefore = true, enabledAfter = false;
    RunDriven(dlg, [&](QWidget* m) {
        // The line has no field label to look it up by, so it is found by its object name, which
        // must stay the same in the dialog.
        auto* line = m->findChild<QLabel*>(QStringLiteral("okReasonLine"));
        QVERIFY(line);
        before = line->text();
        enabledBefore = OkEnabled(m);
        QComboBox* box = RegionBox(m);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down); // picks "main" from the list
        after = line->text();
        enabledAfter = OkEnabled(m);
        ClickButton(m, QDialogButtonBox::Ok);
    });
    QVERIFY(!enabledBefore);
    QCOMPARE(before, QStringLiteral("Choose the region the clip plays in"));
    QVERIFY(enabledAfter);
    // The reason is shown only while OK is held back, so the line must empty again once a region
    // is chosen.
    QCOMPARE(after, QString());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
}

void TestElementDialogs::controlCharactersAreRefusedNamingTheField_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("text");
    // NUL is inserted through arg() because a plain character literal would end at it when
    // converted to a QString.
    QTest::newRow("URL, NUL") << "hyperlink" << QStringLiteral("http://a/%1").arg(QChar(0));
    QTest::newRow("URL, escape") << "hyperlink"
                                 << "http://a/\x1b[0m";
    QTest::newRow("clip region") << "clip"
                                 << "ma\x02in";
    // 0x1f is the last control character before the space at 0x20, so this row tests the upper
    // edge of that range.
    QTest::newRow("element region") << "element"
                                    << "ma\x1fin";
}

void TestElementDialogs::controlCharactersAreRefusedNamingTheField() {
    QFETCH(QString, dialog);
    QFETCH(QString, text);
    std::unique_ptr<QDialog> dlg;
    QString field;
    if (dialog == QLatin1String("hyperlink")) {
        // The raw pointer is kept just long enough to call setters that QDialog does not have; dlg
        // then owns the dialog.
        auto* h = new CHyperlinkDlg;
        h->SetUrl("http://old/");
        dlg.reset(h);
        field = QStringLiteral("URL");
    } else {
        CClipDlgBase* c = nullptr;
        if (dialog == QLatin1String("clip"))
            c = new CEditClipDlg(settings_.Store(), chooser_);
        else
            c = new CEditElementDlg(settings_.Store(), chooser_);
        c->SetRegionNameList("|main|");
        c->SetRegion("main");
        dlg.reset(c);
        field = QStringLiteral("Region");
    }
    QString message;
    bool stayedOpen = false;
    RunDriven(*dlg, [&](QWidget* m) {
        // The lookup also tells the dialogs apart, since only the hyperlink dialog has a URL
        // field. The text is set directly because a line edit does not take control characters
        // from key presses as text.
        if (auto* url = qobject_cast<QLineEdit*>(FieldForLabel(m, "&URL:")))
            url->setText(text);
        else
            RegionBox(m)->setEditText(text);
        auto box = AnswerMessage(&message);
        ClickButton(m, QDialogButtonBox::Ok);
        QVERIFY(WaitAnswered(box));
        stayedOpen = m->isVisible();
    });
    QCOMPARE(message, QStringLiteral("The %1 cannot contain control characters.").arg(field));
    QVERIFY(stayedOpen);
    // The driver leaves the dialog open after the refusal, so this result comes from RunDriven
    // rejecting it. The getters below must still give the values set before it opened.
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    if (auto* h = qobject_cast<CHyperlinkDlg*>(dlg.get()))
        QCOMPARE(h->Url(), std::string("http://old/"));
    else
        QCOMPARE(static_cast<CClipDlgBase*>(dlg.get())->Region(), std::string("main"));
}

// This supplies main() with the QApplication that widgets need. The moc output is included after
// it because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestElementDialogs)
#include "tst_element_dialogs.moc"
