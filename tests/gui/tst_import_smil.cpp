// Importing a SMIL script in the editor: File > Import SMIL Script..., and a .smi or .smil
// given to Open, the command line, a hand-over or a frame drop, each making a new, untitled,
// modified presentation; the report dialog; a script that cannot be read.
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "dialogs/import_report_dlg.h"
#include "dialogs/player_dlg.h"
#include "support/fake_file_chooser.h"
#include "support/modal.h"
#include "support/shell_fixture.h"
#include "view/file_chooser.h"
#include "view/kelvane_view.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {

// A script with a player and a region, one clip, and one attribute the presentation cannot
// keep (reported on line 5).
const char* kScriptWithReport = "<smil>\n<head><layout>\n"
                                "<root-layout width=\"320\" height=\"240\"/>\n"
                                "<region id=\"v\" left=\"0\" top=\"0\" width=\"320\"/>\n"
                                "</layout></head><body><video src=\"a.rm\" region=\"v\" "
                                "begin=\"5s\"/></body>\n</smil>\n";
// Nothing in this script has to be left out and it states a player size, so neither a report nor
// the player question is due.
const char* kCleanScript = "<smil><head><layout><root-layout width=\"100\" height=\"50\"/>"
                           "</layout></head><body><seq><img src=\"p.gif\" dur=\"2s\"/></seq>"
                           "</body></smil>";

// Each line reads depth, kind number, label and data. The last one, "2:11:v - a.rm:0", is the clip
// one level below the Body, its region "v" and its location "a.rm" joined by " - ", with no
// duration.
const QStringList kImportedTree{"0:0:Script:0", "1:1:Header:0", "2:3:Root Layout:0",
                                "2:4:v:0",      "1:2:Body:0",   "2:11:v - a.rm:0"};

// The file is flushed and closed when f goes out of scope, so the editor finds the whole text. A
// failed QVERIFY leaves this helper alone; the calling test runs on with its failure recorded.
void WriteText(const QString& path, const char* text) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// Answers the next modal with OK after noting whether it was the import report and what it
// said.
struct ReportSeen {
    // Stays false, with heading and lines empty, when the modal that came up was some other
    // window.
    bool shown = false;
    QString heading;
    QStringList lines;
};
// The handler keeps a reference to seen, so the caller's object has to live until the modal is
// answered. The tests declare it first and call WaitAnswered in the same scope.
std::shared_ptr<ModalAnswer> ExpectReport(ReportSeen& seen) {
    return AnswerNextModal([&seen](QWidget* m) {
        if (auto* dlg = qobject_cast<CImportReportDlg*>(m)) {
            seen.shown = true;
            seen.heading = dlg->Heading();
            seen.lines = dlg->Lines();
        }
        // Clicked for any modal, also an unexpected one, so that the test goes on to fail at its
        // check of shown instead of hanging in the dialog.
        ClickButton(m, QDialogButtonBox::Ok);
    });
}

// The window shows a new, untitled, modified presentation without asking for the player.
void ExpectImported(CMainFrame& frame) {
    // Qt returns the title with its "[*]" placeholder whether or not the star is displayed, so the
    // modified state needs the separate check that follows.
    QCOMPARE(frame.windowTitle(), QStringLiteral("Untitled[*] - Kelvane"));
    QVERIFY(frame.isWindowModified());
    QVERIFY(frame.Document().GetPathName().empty());
    QVERIFY(frame.Document().IsModified());
    // Holds for scripts with a root-layout size; one without a size does start the question, as
    // playerDialogWaitsForTheReport shows.
    QVERIFY(!frame.View().PlayerTimerPending());
}

} // namespace

// Each test builds its own ShellFixture and its own script file, so none depends on what an
// earlier one left. The handlers for dialogs and the chooser's answers are set up before the
// action that needs them.
class TestImportSmil : public QObject {
    Q_OBJECT
  private slots:
    void importFromTheMenuShowsTheReportAndSavesUnderANewName();
    void cleanScriptShowsNoReport();
    void everyWayOfOpeningAScriptImportsIt_data();
    void everyWayOfOpeningAScriptImportsIt();
    void unreadableScriptKeepsTheOpenPresentation();
    void modifiedPresentationIsOfferedForSavingFirst();
    void playerDialogWaitsForTheReport();
};

void TestImportSmil::importFromTheMenuShowsTheReportAndSavesUnderANewName() {
    ShellFixture f;
    f.StartNew();
    const QString script = f.Path("show.smi");
    WriteText(script, kScriptWithReport);
    // Queued ahead of the command, which asks the chooser while OnCommand runs.
    f.Chooser().QueueAccept(script);
    ReportSeen seen;
    auto answer = ExpectReport(seen);
    f.Frame().OnCommand(ID_FILE_IMPORT_SMIL);
    QVERIFY(WaitAnswered(answer));

    const FileChooserRequest& request = f.Chooser().LastRequest();
    QCOMPARE(request.title, QStringLiteral("Import SMIL Script"));
    QCOMPARE(ToQtNameFilters(request.filter),
             (QStringList{"SMIL File (*.smi *.smil)", "All Files (*)"}));
    QVERIFY(!request.saveStyle);
    QVERIFY(seen.shown);
    QVERIFY2(seen.heading.contains(script), qPrintable(seen.heading));
    // The video tag shares its line with the closing layout and head tags, which makes that line
    // the fifth of the script.
    QCOMPARE(seen.lines, QStringList{"line 5: attribute begin=\"5s\" left out"});
    ExpectImported(f.Frame());
    QCOMPARE(f.TreeDump(), kImportedTree);
    // Comes from width="320" in the script's root-layout, which is why no player dialog was
    // needed.
    QCOMPARE(f.Frame().Document().Player().width, 320u);
    QCOMPARE(f.Frame().Document().Regions().GetRegionCount(), size_t{1});

    // Save asks for a document name; the script is not overwritten.
    const QString saved = f.Path("show.sms");
    f.Chooser().QueueAccept(saved);
    f.Frame().OnCommand(ID_FILE_SAVE);
    QCOMPARE(f.Chooser().LastRequest().title, QStringLiteral("Save As"));
    QCOMPARE(f.Chooser().LastRequest().initialFileName, QStringLiteral("Untitled.sms"));
    QCOMPARE(f.Chooser().LastRequest().defaultExtension, QStringLiteral("sms"));
    QCOMPARE(f.Frame().windowTitle(), QStringLiteral("show.sms[*] - Kelvane"));
    QVERIFY(!f.Frame().isWindowModified());
    // Read back byte for byte: had the save taken the script's path as the document's, these bytes
    // would be a presentation now.
    QFile original(script);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), QByteArray(kScriptWithReport));
}

void TestImportSmil::cleanScriptShowsNoReport() {
    ShellFixture f;
    f.StartNew();
    const QString script = f.Path("clean.smil");
    WriteText(script, kCleanScript);
    // Counts the modals that open during its life, so it has to exist before the import starts.
    ModalGuard guard;
    QVERIFY(f.Frame().ImportScriptFile(script));
    // Gives a report that was posted for later its chance to open before the count is read.
    QCoreApplication::processEvents();
    QCOMPARE(guard.Count(), 0);
    ExpectImported(f.Frame());
    // Level 3 because the image lies in a seq inside the Body; dur="2s" has become 2000
    // milliseconds.
    QCOMPARE(f.TreeDump().last(), QStringLiteral("3:14:p.gif:2000"));
}

void TestImportSmil::everyWayOfOpeningAScriptImportsIt_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("name");
    // The names mix .smi, .SMIL, .smil and .Smi, so the rows also show that the extension is
    // recognised whatever its case.
    QTest::newRow("File Open") << "open"
                               << "show.smi";
    QTest::newRow("command line") << "command line"
                                  << "show.SMIL";
    QTest::newRow("hand-over") << "hand-over"
                               << "show.smil";
    QTest::newRow("frame drop") << "drop"
                                << "show.Smi";
}

void TestImportSmil::everyWayOfOpeningAScriptImportsIt() {
    QFETCH(QString, way);
    QFETCH(QString, name);
    ShellFixture f;
    const QString script = f.Path(name);
    WriteText(script, kScriptWithReport);
    // The command line row goes without a started presentation because ProcessCommandLine is
    // itself the way the frame gets its first one.
    if (way != QLatin1String("command line"))
        f.StartNew();
    ReportSeen seen;
    // One handler serves all four ways, because each has to end in the same report; it is armed
    // before the branch that triggers the import.
    auto answer = ExpectReport(seen);
    if (way == QLatin1String("open")) {
        f.Chooser().QueueAccept(script);
        f.Frame().OnCommand(ID_FILE_OPEN);
    } else if (way == QLatin1String("command line")) {
        QVERIFY(f.Frame().ProcessCommandLine(script));
    } else if (way == QLatin1String("hand-over")) {
        f.Frame().HandOver(script);
    } else {
        f.Frame().OnDropFile(script);
    }
    QVERIFY(WaitAnswered(answer));
    QVERIFY(seen.shown);
    ExpectImported(f.Frame());
    QCOMPARE(f.TreeDump(), kImportedTree);
    // An imported script is no document: it does not enter the recent-file list.
    QVERIFY(f.Frame().RecentFiles().isEmpty());
}

void TestImportSmil::unreadableScriptKeepsTheOpenPresentation() {
    ShellFixture f;
    f.StartNew();
    const QString document = f.Path("kept.sms");
    // The content is saved first, so the open document is named and unmodified. That keeps the
    // question about unsaved changes away and makes the error box the next modal.
    f.AddContent();
    QVERIFY(f.SaveTo(document));
    const QStringList before = f.TreeDump();
    const QString script = f.Path("broken.smi");
    WriteText(script, "<smil><body><seq></par></body></smil>");

    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    auto answer = AnswerNextModal([&](QWidget* m) {
        if (auto* box = qobject_cast<QMessageBox*>(m)) {
            text = box->text();
            icon = box->icon();
        }
        ClickButton(m, QDialogButtonBox::Ok);
    });
    QVERIFY(!f.Frame().ImportScriptFile(script));
    QVERIFY(WaitAnswered(answer));
    QVERIFY2(text.startsWith(QStringLiteral("Cannot import the script \"%1\".").arg(script)),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Not well-formed XML: line 1: Opening and ending tag "
                                          "mismatch")),
             qPrintable(text));
    QCOMPARE(icon, QMessageBox::Critical);
    // The tree, the title and the modified flag are compared after the failure, so a script that
    // breaks off halfway must not have replaced part of the open presentation.
    QCOMPARE(f.TreeDump(), before);
    QCOMPARE(f.Frame().windowTitle(), QStringLiteral("kept.sms[*] - Kelvane"));
    QVERIFY(!f.Frame().isWindowModified());
}

void TestImportSmil::modifiedPresentationIsOfferedForSavingFirst() {
    ShellFixture f;
    f.StartNew();
    f.AddContent();
    const QStringList before = f.TreeDump();
    const QString script = f.Path("clean.smi");
    WriteText(script, kCleanScript);

    // Cancel keeps everything.
    auto cancel = AnswerNextModal([](QWidget* m) { ClickButton(m, QDialogButtonBox::Cancel); });
    // Cancel makes the import return false just as an unreadable script does, here with the script
    // never taken over.
    QVERIFY(!f.Frame().ImportScriptFile(script));
    QVERIFY(WaitAnswered(cancel));
    QCOMPARE(f.TreeDump(), before);

    // No drops the changes and imports.
    auto no = AnswerNextModal([](QWidget* m) { ClickButton(m, QDialogButtonBox::No); });
    // The same file is given again after the cancelled attempt. A new handler is needed, as each
    // AnswerNextModal answers a single modal.
    QVERIFY(f.Frame().ImportScriptFile(script));
    QVERIFY(WaitAnswered(no));
    ExpectImported(f.Frame());
    QCOMPARE(f.TreeDump().last(), QStringLiteral("3:14:p.gif:2000"));
}

// A script without a player size asks for the player, but only once its report is closed: the
// question never lies over the report.
void TestImportSmil::playerDialogWaitsForTheReport() {
    ShellFixture f;
    f.StartNew();
    const QString script = f.Path("sizeless.smi");
    // There is no layout, so no player size is known, and the begin attribute gives the report
    // something to list. Both dialogs are therefore due from one import.
    WriteText(script, "<smil><body><img src=\"p.gif\" dur=\"2s\" begin=\"1s\"/></body></smil>");

    bool playerAsked = false;
    bool reportOpenWhenAsked = false;
    std::shared_ptr<ModalAnswer> player;
    auto report = AnswerNextModal([&](QWidget* m) {
        QVERIFY(qobject_cast<CImportReportDlg*>(m));
        // Armed from inside the report's handler: set up earlier, it would itself take the report
        // as the next modal. The result goes into the outer variable so the test can wait for it
        // later.
        player = AnswerNextModal([&](QWidget* p) {
            playerAsked = qobject_cast<CPlayerDlg*>(p) != nullptr;
            // Looks at the windows at the moment the question opens. Visibility is tested too,
            // because a closed dialog object can still exist for a while.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<CImportReportDlg*>(w) && w->isVisible())
                    reportOpenWhenAsked = true;
            ClickButton(p, QDialogButtonBox::Cancel);
        });
        // Long enough for the player question to come up while the report is read.
        QTest::qWait(1200);
        ClickButton(m, QDialogButtonBox::Ok);
    });
    QVERIFY(f.Frame().ImportScriptFile(script));
    QVERIFY(WaitAnswered(report));
    // Null if the report's handler never got as far as arming the second one; checked before the
    // wait that uses it.
    QVERIFY(player);
    QVERIFY(WaitAnswered(player));
    QVERIFY(playerAsked);
    QVERIFY(!reportOpenWhenAsked);
}

QTEST_MAIN(TestImportSmil)
#include "tst_import_smil.moc"
