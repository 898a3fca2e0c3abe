// The remembering file chooser: its settings keys, the shared fallback, and the real chooser
// over QFileDialog.
#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <map>

#include "base/settings_store_iface.h"
#include "support/fake_file_chooser.h"
#include "support/modal.h"
#include "view/file_chooser.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {

// An in-memory store that notes every read and write of section "Settings" in order.
class RecordingStore : public SettingsStore {
  public:
    // Integer reads and writes leave no line in the log; only the string calls do. An integer is
    // kept as decimal text in the same map, so std::stoi throws if a stored text does not begin
    // with a number.
    int GetProfileInt(const std::string& section, const std::string& key,
                      int defaultValue) const override {
        auto it = values_.find(section + "/" + key);
        return it == values_.end() ? defaultValue : std::stoi(it->second);
    }
    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const override {
        log_.push_back("R " + key);
        auto it = values_.find(section + "/" + key);
        return it == values_.end() ? defaultValue : it->second;
    }
    void WriteProfileInt(const std::string& section, const std::string& key, int value) override {
        values_[section + "/" + key] = std::to_string(value);
    }
    void WriteProfileString(const std::string& section, const std::string& key,
                            const std::string& value) override {
        // QCOMPARE returns from the function when it fails, so a write to another section marks
        // the test as failed and is neither logged nor stored. It can stand here because the
        // method returns void; the getters could not use it.
        QCOMPARE(section, std::string("Settings"));
        log_.push_back("W " + key + "=" + value);
        values_[section + "/" + key] = value;
    }
    std::string Value(const std::string& key) const {
        auto it = values_.find("Settings/" + key);
        return it == values_.end() ? std::string("<none>") : it->second;
    }
    // Fills the store without a log line, so what a test prepares does not show up among the calls
    // that TakeLog reports.
    void Set(const std::string& key, const std::string& value) {
        values_["Settings/" + key] = value;
    }
    // The calls since the last look, as one text.
    QString TakeLog() {
        QStringList l;
        for (const auto& s : log_)
            l << QString::fromStdString(s);
        // Clearing here makes the next look start empty, so a test with two runs can compare each
        // run's calls on their own.
        log_.clear();
        return l.join(QStringLiteral("; "));
    }

  private:
    // Keyed by section and key joined with a slash, for example "Settings/DirRT".
    std::map<std::string, std::string> values_;
    // Mutable because GetProfileString is const in the interface yet has to add its line.
    mutable std::vector<std::string> log_;
};

// Description and pattern alternate between bars, and a double bar ends the list.
const QString kRtFilter = QStringLiteral("RealText Scripts (*.rt)|*.rt||");

// One run in the callers' order: construct, title, load, run, and after OK save.
bool RunOnce(FakeFileChooser& chooser, RecordingStore& store, const std::string& key,
             const QString& initialName = QString()) {
    CRecentFolderFileDlg dlg(chooser, store, true, QStringLiteral("rt"), initialName, kRtFilter);
    dlg.SetTitle(QStringLiteral("Insert RealText Sequence"));
    dlg.LoadRecentFolder(key);
    if (!dlg.DoModal())
        return false;
    dlg.SaveRecentFolder(key);
    return true;
}

} // namespace

// Qt Test runs the private slots as test functions in the order declared. A slot ending in _data
// is not a test itself: it supplies the rows for the slot of the same name, which then runs once
// per row. The earlier tests mostly drive CRecentFolderFileDlg with a scripted chooser, while the
// qtChooser ones operate a real QFileDialog.
class TestFileChooser : public QObject {
    Q_OBJECT
  private slots:
    void firstAndSecondUse();
    void fallbackServesAnotherKey();
    void storedValueWithCommas();
    void givenInitialNameIsKept();
    void cancelStoresNothing();
    void validatorRefusalStoresNothing();
    void nameFilters_data();
    void nameFilters();
    void qtChooserShowsTheRequest();
    void qtChooserRefusesMissingFolder();
    void rememberingChooserReplacesWithoutAsking();
    void qtChooserAsksBeforeReplacing_data();
    void qtChooserAsksBeforeReplacing();
};

void TestFileChooser::firstAndSecondUse() {
    RecordingStore store;
    FakeFileChooser chooser;
    chooser.QueueAccept(QStringLiteral("/m/clips/intro.rt"), 1);
    QVERIFY(RunOnce(chooser, store, "DirRT"));
    const FileChooserRequest& first = chooser.LastRequest();
    QCOMPARE(first.title, QStringLiteral("Insert RealText Sequence"));
    QVERIFY(first.folder.isEmpty());
    QCOMPARE(first.filterIndex, 0u);
    QVERIFY(first.initialFileName.isEmpty());
    QCOMPARE(first.defaultExtension, QStringLiteral("rt"));
    QCOMPARE(first.filter, kRtFilter);
    // The folder is stored with the filter index in front and the name goes under the same key
    // plus "Ref": /m/clips/intro.rt with filter 1 becomes "1,/m/clips" and "intro.rt". With
    // nothing stored under DirRT, the shared "File" pair is read and, after OK, written as well.
    // The exact text also fixes the order, shared pair before the caller's own.
    QCOMPARE(store.TakeLog(), QStringLiteral("R DirRT; R DirRTRef; R File; R FileRef; "
                                             "W File=1,/m/clips; W FileRef=intro.rt; "
                                             "W DirRT=1,/m/clips; W DirRTRef=intro.rt"));

    // The next use opens there with the last name offered; "File" is left alone.
    chooser.QueueAccept(QStringLiteral("C:\\Shows\\b.rt"), 2);
    QVERIFY(RunOnce(chooser, store, "DirRT"));
    const FileChooserRequest& second = chooser.LastRequest();
    QCOMPARE(second.folder, QStringLiteral("/m/clips"));
    QCOMPARE(second.filterIndex, 1u);
    // The stored name is "intro.rt", but it is offered without its extension.
    QCOMPARE(second.initialFileName, QStringLiteral("intro"));
    // DirRT now has a folder, so the shared pair is neither read nor written. The path with
    // backslashes is split at its last one, giving C:\Shows and b.rt.
    QCOMPARE(store.TakeLog(), QStringLiteral("R DirRT; R DirRTRef; "
                                             "W DirRT=2,C:\\Shows; W DirRTRef=b.rt"));
    QCOMPARE(store.Value("File"), std::string("1,/m/clips"));
}

void TestFileChooser::fallbackServesAnotherKey() {
    RecordingStore store;
    store.Set("File", "3,/shared");
    store.Set("FileRef", "last.rp");
    store.Set("DirRP", "1,"); // an index but no folder: the fallback is still used
    FakeFileChooser chooser;
    CRecentFolderFileDlg dlg(chooser, store, true, QStringLiteral("rp"), QString(),
                             QStringLiteral("RealPix Scripts (*.rp)|*.rp||"));
    dlg.LoadRecentFolder("DirRP");
    chooser.QueueAccept(QStringLiteral("/pix/show.rp"), 1);
    QVERIFY(dlg.DoModal());
    QVERIFY(dlg.FallbackInUse());
    QCOMPARE(chooser.LastRequest().folder, QStringLiteral("/shared"));
    // Index and folder come from the same entry: the 3 of "3,/shared" is used, not the 1 that
    // stood under DirRP without a folder.
    QCOMPARE(chooser.LastRequest().filterIndex, 3u);
    QCOMPARE(chooser.LastRequest().initialFileName, QStringLiteral("last"));
    // The shared pair is already updated here, before SaveRecentFolder is called, so DoModal
    // itself writes it on acceptance. The caller's own key changes only with the explicit save
    // below.
    QCOMPARE(store.Value("File"), std::string("1,/pix"));
    QCOMPARE(store.Value("FileRef"), std::string("show.rp"));
    dlg.SaveRecentFolder("DirRP");
    QCOMPARE(store.Value("DirRP"), std::string("1,/pix"));
    QCOMPARE(dlg.GetPathName(), QStringLiteral("/pix/show.rp"));
    QCOMPARE(dlg.GetFileName(), QStringLiteral("show.rp"));
}

void TestFileChooser::storedValueWithCommas() {
    RecordingStore store;
    // Only the first comma separates index from folder: "2,C:\a,b" gives 2 and C:\a,b, so a folder
    // name may contain commas itself.
    store.Set("DirRM", "2,C:\\a,b");
    FakeFileChooser chooser;
    CRecentFolderFileDlg dlg(chooser, store, true, QStringLiteral("rm"), QString(),
                             QStringLiteral("RealMedia Files (*.rm)|*.rm||"));
    dlg.LoadRecentFolder("DirRM");
    QCOMPARE(dlg.FilterIndex(), 2u);
    QCOMPARE(dlg.Folder(), QStringLiteral("C:\\a,b"));
    chooser.QueueCancel();
    QVERIFY(!dlg.DoModal());
    QVERIFY(!dlg.FallbackInUse());
    QCOMPARE(chooser.LastRequest().folder, QStringLiteral("C:\\a,b"));
    QCOMPARE(chooser.LastRequest().filterIndex, 2u);

    // A value without a number in front gives index 0 and is otherwise used as read.
    store.Set("DirRA", "x,/audio");
    CRecentFolderFileDlg other(chooser, store, true, QString(), QString(), QString());
    other.LoadRecentFolder("DirRA");
    QCOMPARE(other.FilterIndex(), 0u);
    QCOMPARE(other.Folder(), QStringLiteral("/audio"));
}

void TestFileChooser::givenInitialNameIsKept() {
    RecordingStore store;
    store.Set("SaveSMI", "1,/out");
    // Without a name from the caller this entry would be offered as "old"; the "demo" passed in
    // must win over it.
    store.Set("SaveSMIRef", "old.smi");
    FakeFileChooser chooser;
    chooser.QueueCancel();
    RunOnce(chooser, store, "SaveSMI", QStringLiteral("demo"));
    QCOMPARE(chooser.LastRequest().initialFileName, QStringLiteral("demo"));
}

void TestFileChooser::cancelStoresNothing() {
    RecordingStore store;
    FakeFileChooser chooser;
    chooser.QueueCancel();
    QVERIFY(!RunOnce(chooser, store, "DirTXT"));
    // The same four reads as in a first accepted run, with no write after them: neither the shared
    // pair nor the caller's key is touched.
    QCOMPARE(store.TakeLog(), QStringLiteral("R DirTXT; R DirTXTRef; R File; R FileRef"));
}

void TestFileChooser::validatorRefusalStoresNothing() {
    RecordingStore store;
    FakeFileChooser chooser;
    chooser.QueueAccept(QStringLiteral("/m/bad.txt"));
    CRecentFolderFileDlg dlg(chooser, store, true, QStringLiteral("txt"), QString(),
                             QStringLiteral("Text Files (*.txt)|*.txt||"));
    QString seen;
    // The chooser accepts, then the validator gets the full path and turns it down. DoModal must
    // report that like a cancel and must not have updated the shared pair beforehand.
    dlg.SetPathValidator([&](const QString& p) {
        seen = p;
        return false;
    });
    dlg.LoadRecentFolder("DirTXT");
    QVERIFY(!dlg.DoModal());
    QCOMPARE(seen, QStringLiteral("/m/bad.txt"));
    // Log lines for writes begin with "W ", so its absence rules out a write to any key.
    QVERIFY(!store.TakeLog().contains(QLatin1String("W ")));
}

// Qt takes the patterns from the parentheses of a name filter, separated by blanks. The rows
// therefore expect semicolons to become blanks, and a description without patterns to get them
// appended: "Scripts|*.smi||" turns into "Scripts (*.smi)".
void TestFileChooser::nameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one pattern") << "RealText Scripts (*.rt)|*.rt||"
                                 << QStringList{"RealText Scripts (*.rt)"};
    QTest::newRow("patterns with blanks in the description")
        << "RealAudio Files (*.ra; *.rm; *.rmj)|*.ra;*.rm;*.rmj||"
        << QStringList{"RealAudio Files (*.ra *.rm *.rmj)"};
    QTest::newRow("description without patterns")
        << "Scripts|*.smi||" << QStringList{"Scripts (*.smi)"};
    QTest::newRow("two pairs") << "A (*.a)|*.a|B|*.b;*.c||"
                               << QStringList{"A (*.a)", "B (*.b *.c)"};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestFileChooser::nameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, expected);
    QCOMPARE(ToQtNameFilters(filter), expected);
}

void TestFileChooser::qtChooserShowsTheRequest() {
    QTemporaryDir dir;
    FileChooserRequest req;
    req.title = QStringLiteral("Insert Image");
    req.filter = QStringLiteral("Image Files (*.gif; *.jpg)|*.gif;*.jpg|Other (*.b)|*.b||");
    // Counted from 1, so 2 selects the second pair, "Other (*.b)".
    req.filterIndex = 2;
    req.folder = dir.path();
    req.initialFileName = QStringLiteral("intro");
    req.defaultExtension = QStringLiteral("img");

    QString title, selectedFilter, folder, name;
    QStringList filters;
    // The answer has to be set up before Run, which does not return until the dialog is closed.
    // The lambda copies what the dialog shows into locals, so the comparisons can follow once it
    // is gone. A QVERIFY that fails inside leaves only the lambda, not the test function.
    auto answer = AnswerNextModal([&](QWidget* modal) {
        auto* fd = qobject_cast<QFileDialog*>(modal);
        QVERIFY(fd);
        title = fd->windowTitle();
        filters = fd->nameFilters();
        selectedFilter = fd->selectedNameFilter();
        folder = fd->directory().absolutePath();
        // This is the object name of the line edit in Qt's own widget dialog; a native platform
        // dialog has no such child to find.
        auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        name = edit->text();
        QVERIFY(ClickButton(fd, QDialogButtonBox::Save));
    });
    QtFileChooser chooser;
    const FileChooserResult r = chooser.Run(nullptr, req);
    QVERIFY(WaitAnswered(answer));
    QCOMPARE(title, QStringLiteral("Insert Image"));
    QCOMPARE(filters, (QStringList{"Image Files (*.gif *.jpg)", "Other (*.b)"}));
    QCOMPARE(selectedFilter, QStringLiteral("Other (*.b)"));
    QCOMPARE(folder, QDir(dir.path()).absolutePath());
    QCOMPARE(name, QStringLiteral("intro"));
    QVERIFY(r.accepted);
    // A name typed without extension gets the default one; the file need not exist.
    QCOMPARE(r.path, QDir(dir.path()).absoluteFilePath(QStringLiteral("intro.img")));
    QCOMPARE(r.filterIndex, 2u);
}

void TestFileChooser::qtChooserRefusesMissingFolder() {
    QTemporaryDir dir;
    FileChooserRequest req;
    req.title = QStringLiteral("Insert RealText Sequence");
    req.filter = kRtFilter;
    req.folder = dir.path();
    QString warning;
    bool stayedOpen = false;
    auto answer = AnswerNextModal([&](QWidget* modal) {
        auto* fd = qobject_cast<QFileDialog*>(modal);
        QVERIFY(fd);
        auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        // Set up from inside the first answer, when the file dialog is already showing, so the
        // next modal window it meets is the warning. It must also precede the click on Save that
        // brings the warning up.
        auto box = AnswerNextModal([&](QWidget* m) {
            warning = MessageText(m);
            ClickButton(m, QDialogButtonBox::Ok);
        });
        // Typed relative to the folder shown, as a user would.
        TypeInto(edit, QStringLiteral("missing/x.rt"));
        // The path completer's popup would take the next click.
        if (QCompleter* c = edit->completer(); c && c->popup())
            c->popup()->hide();
        // The outcomes are kept in flags instead of being checked with QVERIFY, which could return
        // early and skip the reject below. That reject is what ends Run once the dialog has stayed
        // open.
        const bool clicked = ClickButton(fd, QDialogButtonBox::Save);
        const bool warned = clicked && WaitAnswered(box);
        stayedOpen = warned && fd->isVisible();
        fd->reject();
    });
    QtFileChooser chooser;
    const FileChooserResult r = chooser.Run(nullptr, req);
    QVERIFY(WaitAnswered(answer));
    QVERIFY(stayedOpen);
    // The warning has to name the missing folder in the platform's own separators. On failure the
    // text actually shown is printed.
    QVERIFY2(warning.contains(QDir::toNativeSeparators(dir.filePath(QStringLiteral("missing")))),
             qPrintable(warning));
    QVERIFY(!r.accepted);
}

void TestFileChooser::rememberingChooserReplacesWithoutAsking() {
    RecordingStore store;
    FakeFileChooser chooser;
    chooser.QueueAccept(QStringLiteral("/m/a.rt"));
    QVERIFY(RunOnce(chooser, store, "DirRT"));
    // The request's own default is to ask, as the next line shows, so the false seen here was set
    // by CRecentFolderFileDlg.
    QVERIFY(!chooser.LastRequest().confirmOverwrite);
    QVERIFY(FileChooserRequest{}.confirmOverwrite);
}

void TestFileChooser::qtChooserAsksBeforeReplacing_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("asks") << true;
    QTest::newRow("replaces without asking") << false;
}

void TestFileChooser::qtChooserAsksBeforeReplacing() {
    QFETCH(bool, confirm);
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("show.sms"));
    {
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    FileChooserRequest req;
    req.title = QStringLiteral("Save As");
    req.filter = QStringLiteral("SMIL Source Document (*.sms)|*.sms||");
    req.folder = dir.path();
    req.defaultExtension = QStringLiteral("sms");
    req.confirmOverwrite = confirm;
    QString question;
    bool stayedOpen = false;
    auto answer = AnswerNextModal([&](QWidget* modal) {
        auto* fd = qobject_cast<QFileDialog*>(modal);
        QVERIFY(fd);
        auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        // Stays null in the row that does not ask; each later use is guarded by the same flag.
        std::shared_ptr<ModalAnswer> box;
        if (confirm)
            box = AnswerNextModal([&](QWidget* m) {
                question = MessageText(m);
                // Answering No returns to the file dialog instead of closing it, so this row needs
                // the reject below to end Run. In the other row Save alone closes the dialog.
                ClickButton(m, QDialogButtonBox::No);
            });
        TypeInto(edit, QStringLiteral("show.sms"));
        if (QCompleter* c = edit->completer(); c && c->popup())
            c->popup()->hide();
        QVERIFY(ClickButton(fd, QDialogButtonBox::Save));
        if (confirm) {
            QVERIFY(WaitAnswered(box));
            stayedOpen = fd->isVisible();
            fd->reject();
        }
    });
    QtFileChooser chooser;
    const FileChooserResult r = chooser.Run(nullptr, req);
    QVERIFY(WaitAnswered(answer));
    if (confirm) {
        // Matches Qt's untranslated English message.
        QVERIFY2(question.contains(QLatin1String("already exists")), qPrintable(question));
        QVERIFY(stayedOpen);
        QVERIFY(!r.accepted);
    } else {
        QVERIFY(r.accepted);
        QCOMPARE(r.path, existing);
    }
    QFile f(existing);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Holds for both rows: the chooser only returns a path, and even an accepted replacement
    // leaves the file's content to the caller.
    QCOMPARE(f.readAll(), QByteArray("old"));
}

// Supplies main with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestFileChooser)
#include "tst_file_chooser.moc"
