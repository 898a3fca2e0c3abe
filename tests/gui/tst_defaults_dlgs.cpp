/*
 * Drives the default-durations and base-address dialogs through their real widgets, then checks
 * what the dialog, the settings store or the document holds afterwards. Duration tests start from
 * a TempSettings of their own and, to prove a write, read the value back through a reopened store.
 * Base-address tests use either a CBaseAddressDlg shown directly or EditBaseAddresses, which runs
 * the dialog modally and hands the result to the document. For that modal path the answer has to
 * be queued with AnswerNextModal before the call, and HintLog has to be watching before the edit
 * for its announcement to be counted.
 */
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "dialogs/base_address_dlg.h"
#include "dialogs/document_commands.h"
#include "dialogs/durations_dlg.h"
#include "dialogs/uint32_spinbox.h"
#include "edit/document_editor.h"
#include "model/document.h"
#include "support/modal.h"
#include "support/temp_settings.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {
// Records each change of the base addresses the document announces, with the local base
// before and after it.
struct HintLog : DocumentObserver {
    struct Entry {
        std::string oldLocal, newLocal;
    };
    std::vector<Entry> entries;
    // Not owned, and null until Watch is called; BasesChanged relies on it being set.
    CKelvaneDoc* doc = nullptr;
    // The notification carries no old value, so the base seen last is kept here to become the next
    // entry's oldLocal.
    std::string last;
    // Reads the current base before registering, so the first entry has a true starting value.
    // Whatever was set on the document earlier is not logged.
    void Watch(CKelvaneDoc& d) {
        doc = &d;
        last = d.LocalBase();
        d.AddObserver(this);
    }
    // Adds an entry even if the local base is the same as before, so an announcement without a
    // change can still be counted: "/old/" followed by "/old/" is one entry with equal halves.
    void BasesChanged() override {
        entries.push_back({last, doc->LocalBase()});
        last = doc->LocalBase();
    }
};

// The label is matched with its ampersand. The cast gives null if the field is not a
// UInt32SpinBox.
UInt32SpinBox* Text(QWidget* dlg) {
    return qobject_cast<UInt32SpinBox*>(FieldForLabel(dlg, "&Text:"));
}
UInt32SpinBox* Image(QWidget* dlg) {
    return qobject_cast<UInt32SpinBox*>(FieldForLabel(dlg, "&Image:"));
}

// Goes by the start of the label because the full text ends in an example address. The first
// matching label decides: if its buddy is not a QLineEdit the result is null and the search does
// not go on.
QLineEdit* FieldStartingWith(QWidget* dlg, const QString& prefix) {
    for (QLabel* l : dlg->findChildren<QLabel*>()) {
        if (l->text().startsWith(prefix))
            return qobject_cast<QLineEdit*>(l->buddy());
    }
    return nullptr;
}
} // namespace

// Qt Test runs the private slots as test functions and calls a slot ending in _data first, to
// supply the rows for the slot of the same name without that ending.
class TstDefaultsDlgs : public QObject {
    Q_OBJECT
  private slots:
    void durationsFromAnEmptyStore();
    void storedZeroStaysZero();
    void incomingValuesWin();
    void upArrowAddsOneHundred();
    void lowerBoundOfTheSpinner();
    void typedValuesAreNotLimited();
    void durationsCancelWritesNothing();
    void enterInANumberFieldPressesOk();
    void emptyDurationIsRefused();
    void defaultDurationsLoad();

    void normalisation_data();
    void normalisation();
    void baseAddressDialogShowsTheNormalisedTexts();
    void baseAddressLabelsShowExamples();
    void editBaseAddressesSendsTheHintEvenWithoutChange();
    void editBaseAddressesCancelChangesNothing();
    void baseAddressWithControlCharacterIsRefused_data();
    void baseAddressWithControlCharacterIsRefused();
};

// With nothing stored both fields start at 10000, and OK writes them although the user touched
// neither.
void TstDefaultsDlgs::durationsFromAnEmptyStore() {
    TempSettings settings;
    CDurationsDlg dlg(settings.Store(), nullptr);
    dlg.show();
    QCOMPARE(dlg.windowTitle(), QString("Set Default Durations"));
    QVERIFY(Text(&dlg) && Image(&dlg));
    QCOMPARE(Text(&dlg)->text(), QString("10000"));
    QCOMPARE(Image(&dlg)->text(), QString("10000"));
    QVERIFY(ClickButton(&dlg, "OK"));
    // A reopened store shows what was really saved. The default of -1 tells a missing key from a
    // stored number.
    auto again = settings.Reopen();
    QCOMPARE(again->GetProfileInt("Duration", "Text", -1), 10000);
    QCOMPARE(again->GetProfileInt("Duration", "Image", -1), 10000);
}

// A stored 0 is a value of its own and must not be taken for a missing key, which would show
// 10000. It also has to survive OK unchanged.
void TstDefaultsDlgs::storedZeroStaysZero() {
    TempSettings settings;
    settings.Store().WriteProfileInt("Duration", "Text", 0);
    settings.Store().WriteProfileInt("Duration", "Image", 0);
    CDurationsDlg dlg(settings.Store(), nullptr);
    dlg.show();
    QCOMPARE(Text(&dlg)->text(), QString("0"));
    QCOMPARE(Image(&dlg)->text(), QString("0"));
    QVERIFY(ClickButton(&dlg, "OK"));
    QCOMPARE(dlg.TextDuration(), 0u);
    QCOMPARE(dlg.ImageDuration(), 0u);
    QCOMPARE(settings.Reopen()->GetProfileInt("Duration", "Text", -1), 0);
}

// A non-zero value from the caller beats the stored one, so 5000 replaces 1234. A caller's 0
// counts as no value: the image field falls back to 10000, as nothing is stored for it. This
// differs from a 0 in the store, which is kept.
void TstDefaultsDlgs::incomingValuesWin() {
    TempSettings settings;
    settings.Store().WriteProfileInt("Duration", "Text", 1234);
    CDurationsDlg dlg(settings.Store(), nullptr);
    dlg.SetTextDuration(5000);
    dlg.SetImageDuration(0);
    dlg.show();
    QCOMPARE(Text(&dlg)->text(), QString("5000"));
    QCOMPARE(Image(&dlg)->text(), QString("10000"));
}

// The step is added to the typed number without rounding to a multiple of 100: 250 becomes 350,
// not 300.
void TstDefaultsDlgs::upArrowAddsOneHundred() {
    TempSettings settings;
    CDurationsDlg dlg(settings.Store(), nullptr);
    dlg.show();
    UInt32SpinBox* text = Text(&dlg);
    TypeInto(text, "250");
    QTest::keyClick(text, Qt::Key_Up);
    QCOMPARE(text->text(), QString("350"));
    QVERIFY(ClickButton(&dlg, "OK"));
    QCOMPARE(dlg.TextDuration(), 350u);
    QCOMPARE(settings.Reopen()->GetProfileInt("Duration", "Text", -1), 350);
}

// The arrows stay within 100 to 60000. Down at 100 changes nothing; from 59950 a full step would
// give 60050, so Up stops at 60000 and a second Up stays there.
void TstDefaultsDlgs::lowerBoundOfTheSpinner() {
    TempSettings settings;
    CDurationsDlg dlg(settings.Store(), nullptr);
    dlg.SetImageDuration(100);
    dlg.show();
    UInt32SpinBox* image = Image(&dlg);
    image->setFocus();
    QTest::keyClick(image, Qt::Key_Down);
    QCOMPARE(image->text(), QString("100"));
    TypeInto(image, "59950");
    QTest::keyClick(image, Qt::Key_Up);
    QTest::keyClick(image, Qt::Key_Up);
    QCOMPARE(image->text(), QString("60000"));
}

// The arrows' range does not bind typed numbers: 50 lies below it and 90000 above it, yet OK takes
// both as they are.
void TstDefaultsDlgs::typedValuesAreNotLimited() {
    TempSettings settings;
    CDurationsDlg dlg(settings.Store(), nullptr);
    dlg.show();
    TypeInto(Text(&dlg), "50");
    TypeInto(Image(&dlg), "90000");
    QVERIFY(ClickButton(&dlg, "OK"));
    QCOMPARE(dlg.TextDuration(), 50u);
    QCOMPARE(dlg.ImageDuration(), 90000u);
    QCOMPARE(settings.Reopen()->GetProfileInt("Duration", "Image", -1), 90000);
}

// Cancel drops the typed 900, so the getter still gives the 700 set by the caller. The keys must
// be absent altogether, as even writing the old value would turn a default into a stored setting.
void TstDefaultsDlgs::durationsCancelWritesNothing() {
    TempSettings settings;
    CDurationsDlg dlg(settings.Store(), nullptr);
    dlg.SetTextDuration(700);
    dlg.show();
    TypeInto(Text(&dlg), "900");
    QVERIFY(ClickButton(&dlg, "Cancel"));
    QCOMPARE(dlg.TextDuration(), 700u);
    QVERIFY(!settings.Contains("Duration", "Text"));
    QVERIFY(!settings.Contains("Duration", "Image"));
}

void TstDefaultsDlgs::enterInANumberFieldPressesOk() {
    TempSettings settings;
    CDurationsDlg dlg(settings.Store(), nullptr);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    TypeInto(Image(&dlg), "400");
    QTest::keyClick(Image(&dlg), Qt::Key_Return);
    // A QDialog's result starts as Rejected, so Accepted shows that Return in the field reached
    // OK.
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.ImageDuration(), 400u);
}

void TstDefaultsDlgs::emptyDurationIsRefused() {
    TempSettings settings;
    CDurationsDlg dlg(settings.Store(), nullptr);
    dlg.show();
    TypeInto(Image(&dlg), "");
    QString text;
    // Queued before the click, because a modal message box can keep the click from returning until
    // it is answered.
    auto answer = AnswerNextModal([&](QWidget* modal) {
        text = MessageText(modal);
        ClickButton(modal, QDialogButtonBox::Ok);
    });
    QVERIFY(ClickButton(&dlg, "OK"));
    QVERIFY(WaitAnswered(answer));
    QVERIFY(!text.isEmpty());
    // The refusal leaves the dialog open for a correction, and nothing has been stored by then.
    QVERIFY(dlg.isVisible());
    QVERIFY(!settings.Contains("Duration", "Image"));
}

// Load reads the same keys without a dialog and follows the same rule: a missing key gives 10000,
// a stored 0 stays 0. The two keys are independent.
void TstDefaultsDlgs::defaultDurationsLoad() {
    TempSettings settings;
    DefaultDurations d = DefaultDurations::Load(settings.Store());
    QCOMPARE(d.text, 10000u);
    QCOMPARE(d.image, 10000u);
    settings.Store().WriteProfileInt("Duration", "Text", 0);
    settings.Store().WriteProfileInt("Duration", "Image", 2500);
    d = DefaultDurations::Load(settings.Store());
    QCOMPARE(d.text, 0u);
    QCOMPARE(d.image, 2500u);
}

// A base that lacks a closing separator gets one on OK. For a local base the kind depends on the
// path: C:\media gets a backslash, /home/ann/media and the bare name media get a slash. A remote
// base gets a slash.
void TstDefaultsDlgs::normalisation_data() {
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("localOut");
    QTest::addColumn<QString>("remoteOut");
    QTest::newRow("drive folder") << "C:\\media"
                                  << "user/media"
                                  << "C:\\media\\"
                                  << "user/media/";
    QTest::newRow("already slash") << "C:\\media/"
                                   << "user/media/"
                                   << "C:\\media/"
                                   << "user/media/";
    QTest::newRow("already backslash") << "C:\\media\\"
                                       << "user\\media\\"
                                       << "C:\\media\\"
                                       << "user\\media\\/";
    QTest::newRow("posix folder") << "/home/ann/media"
                                  << "media.example.com/shows"
                                  << "/home/ann/media/"
                                  << "media.example.com/shows/";
    QTest::newRow("bare name") << "media"
                               << "x"
                               << "media/"
                               << "x/";
    // An empty base must stay empty; a lone slash would name the root instead.
    QTest::newRow("empty stays empty") << ""
                                       << ""
                                       << ""
                                       << "";
    // Blanks are not trimmed, so the separator follows the trailing blank.
    QTest::newRow("blanks kept") << " a "
                                 << " b "
                                 << " a /"
                                 << " b /";
}

void TstDefaultsDlgs::normalisation() {
    QFETCH(QString, local);
    QFETCH(QString, remote);
    QFETCH(QString, localOut);
    QFETCH(QString, remoteOut);
    CBaseAddressDlg dlg(nullptr);
    dlg.show();
    QLineEdit* l = FieldStartingWith(&dlg, "&Local Base Address (e.g. ");
    QLineEdit* r = FieldStartingWith(&dlg, "&Remote Base Address (e.g. ");
    QVERIFY(l && r);
    TypeInto(l, local);
    TypeInto(r, remote);
    QVERIFY(ClickButton(&dlg, "OK"));
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(QString::fromStdString(dlg.Local()), localOut);
    QCOMPARE(QString::fromStdString(dlg.Remote()), remoteOut);
    // OK also puts the normalised text back into the fields, so they agree with what the getters
    // return.
    QCOMPARE(l->text(), localOut);
    QCOMPARE(r->text(), remoteOut);
}

// Text given through the setters is shown as it is: "/srv/m" gets no closing slash on display,
// since the separator is added on OK. Cancel therefore leaves it without one.
void TstDefaultsDlgs::baseAddressDialogShowsTheNormalisedTexts() {
    CBaseAddressDlg dlg(nullptr);
    dlg.SetLocal("/srv/m");
    dlg.SetRemote("host/dir");
    dlg.show();
    QCOMPARE(FieldStartingWith(&dlg, "&Local")->text(), QString("/srv/m"));
    QCOMPARE(FieldStartingWith(&dlg, "&Remote")->text(), QString("host/dir"));
    QVERIFY(ClickButton(&dlg, "Cancel"));
    QCOMPARE(dlg.Local(), std::string("/srv/m")); // Cancel: as it was
}

// Other tests find the fields by these label texts, so rewording a label means changing those
// lookups too.
void TstDefaultsDlgs::baseAddressLabelsShowExamples() {
    CBaseAddressDlg dlg(nullptr);
    QCOMPARE(dlg.windowTitle(), QString("Set Base Addresses"));
    QStringList labels;
    for (QLabel* l : dlg.findChildren<QLabel*>())
        labels << l->text();
    QVERIFY(labels.contains("&Local Base Address (e.g. /home/ann/media/):"));
    QVERIFY(labels.contains("&Remote Base Address (e.g. media.example.com/shows/):"));
}

void TstDefaultsDlgs::editBaseAddressesSendsTheHintEvenWithoutChange() {
    CKelvaneDoc doc;
    DocumentEditor editor(doc);
    HintLog log;
    // Set before Watch, so this change is not logged; the modified flag is then cleared, so that a
    // set flag later can come only from the dialog's OK.
    doc.SetBaseAddressesRaw("/old/", "srv/");
    log.Watch(doc);
    doc.SetModifiedFlag(false);
    // OK on untouched fields: "/old/" and "srv/" already end in a separator, so both bases stay
    // the same, yet one announcement and a modified document are expected.
    auto answer = AnswerNextModal([](QWidget* dlg) { ClickButton(dlg, "OK"); });
    QVERIFY(EditBaseAddresses(nullptr, editor));
    QVERIFY(answer->ran);
    QCOMPARE(log.entries.size(), size_t(1));
    QCOMPARE(log.entries[0].oldLocal, std::string("/old/"));
    QVERIFY(doc.IsModified());

    log.entries.clear();
    // Both bases change here, but they reach the document together, so a single entry is expected
    // rather than one for each.
    answer = AnswerNextModal([](QWidget* dlg) {
        TypeInto(FieldStartingWith(dlg, "&Local"), "D:\\clips");
        TypeInto(FieldStartingWith(dlg, "&Remote"), "host/shows");
        ClickButton(dlg, "OK");
    });
    QVERIFY(EditBaseAddresses(nullptr, editor));
    QCOMPARE(doc.LocalBase(), std::string("D:\\clips\\"));
    QCOMPARE(doc.RemoteBase(), std::string("host/shows/"));
    QCOMPARE(log.entries.size(), size_t(1));
    QCOMPARE(log.entries[0].oldLocal, std::string("/old/"));
    QCOMPARE(log.entries[0].newLocal, std::string("D:\\clips\\"));
}

// After Cancel the call returns false, and the typed "/new" causes no announcement, no new base
// and no modified flag.
void TstDefaultsDlgs::editBaseAddressesCancelChangesNothing() {
    CKelvaneDoc doc;
    DocumentEditor editor(doc);
    HintLog log;
    doc.SetBaseAddressesRaw("/old/", "srv/");
    log.Watch(doc);
    doc.SetModifiedFlag(false);
    auto answer = AnswerNextModal([](QWidget* dlg) {
        TypeInto(FieldStartingWith(dlg, "&Local"), "/new");
        ClickButton(dlg, "Cancel");
    });
    QVERIFY(!EditBaseAddresses(nullptr, editor));
    QVERIFY(answer->ran);
    QVERIFY(log.entries.empty());
    QCOMPARE(doc.LocalBase(), std::string("/old/"));
    QVERIFY(!doc.IsModified());
}

// One field in each row holds control characters, so the message has to name that field and not
// the other. The remote row shows that 0x7F and 0x1B are tried as well as a low code in the local
// one.
void TstDefaultsDlgs::baseAddressWithControlCharacterIsRefused_data() {
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("field");
    QTest::newRow("local") << "/me\x01dia/"
                           << "srv/"
                           << "local base address";
    QTest::newRow("remote") << "/media/"
                            << "srv\x7f\x1b/"
                            << "remote base address";
}

void TstDefaultsDlgs::baseAddressWithControlCharacterIsRefused() {
    QFETCH(QString, local);
    QFETCH(QString, remote);
    QFETCH(QString, field);
    CKelvaneDoc doc;
    DocumentEditor editor(doc);
    doc.SetBaseAddressesRaw("/old/", "old/");
    doc.SetModifiedFlag(false);
    QString message;
    bool stayedOpen = false;
    auto answer = AnswerNextModal([&](QWidget* dlg) {
        // setText puts the control characters in directly; key presses would not, as a QLineEdit
        // inserts printable text only.
        qobject_cast<QLineEdit*>(
            FieldForLabel(dlg, QStringLiteral("&Local Base Address (e.g. /home/ann/media/):")))
            ->setText(local);
        qobject_cast<QLineEdit*>(
            FieldForLabel(dlg,
                          QStringLiteral("&Remote Base Address (e.g. media.example.com/shows/):")))
            ->setText(remote);
        // The message box opens on top of the address dialog, so its answer is queued from inside
        // the first handler, before OK is clicked.
        auto box = AnswerNextModal([&](QWidget* m) {
            message = MessageText(m);
            ClickButton(m, QDialogButtonBox::Ok);
        });
        ClickButton(dlg, QDialogButtonBox::Ok);
        QVERIFY(WaitAnswered(box));
        // Noted here because the dialog has closed by the time EditBaseAddresses returns.
        stayedOpen = dlg->isVisible();
        // After the refusal the dialog is still running, and this Cancel lets EditBaseAddresses
        // return, with false.
        ClickButton(dlg, QDialogButtonBox::Cancel);
    });
    QVERIFY(!EditBaseAddresses(nullptr, editor));
    QVERIFY(answer->ran);
    QCOMPARE(message, QStringLiteral("The %1 cannot contain control characters.").arg(field));
    QVERIFY(stayedOpen);
    QCOMPARE(doc.LocalBase(), std::string("/old/"));
    QVERIFY(!doc.IsModified());
}

QTEST_MAIN(TstDefaultsDlgs)
#include "tst_defaults_dlgs.moc"
