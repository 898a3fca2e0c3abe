// The main window: start-up, the document's file flows with their questions and messages,
// the recent-file list, the bar layout, files dropped on the frame, hand-overs from a second
// start and the About box.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/kelvane_app.h"
#include "app/main_frame.h"
#include "dialogs/player_dlg.h"
#include "model/tree_ops.h"
#include "publish/local_publish.h"
#include "support/modal.h"
#include "support/shell_fixture.h"
#include "view/kelvane_view.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {

// The tree of an untouched new presentation, one entry per node as level, kind, label and value,
// in the form DumpTree gives.
const QStringList kInitialTree{"0:0:Script:0", "1:1:Header:0", "2:3:Root Layout:0", "1:2:Body:0"};

// Makes a file that exists and can be read but is no document, so a load fails on its content. A
// failed QVERIFY here marks the test as failed but returns only to the caller.
void WriteGarbage(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("this is not a compound file at all");
}

// Answers the next message box with `button` after checking its text.
std::shared_ptr<ModalAnswer> AnswerMessage(const QString& expectedText,
                                           QMessageBox::StandardButton button,
                                           QMessageBox::Icon icon = QMessageBox::NoIcon) {
    // Captures by value, since the handler runs after this function has returned and its
    // parameters are gone. The caller must keep the result and pass it to WaitAnswered, or a
    // message that never came would go unnoticed.
    return AnswerNextModal([=](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        if (!box) {
            // Ends the unexpected dialog's event loop first; QFAIL only leaves the handler, and
            // the code that opened the dialog would stay blocked.
            m->close();
            QFAIL("expected a message box");
        }
        // Text and icon are read before the click, because the box may be gone once it is
        // answered. The checks come after it, so a wrong text fails the test without leaving the
        // box open.
        const QString text = box->text();
        const QMessageBox::Icon shown = box->icon();
        // The two button enums use the same numbers for the same buttons, so the cast keeps the
        // meaning.
        ClickButton(m, static_cast<QDialogButtonBox::StandardButton>(button));
        if (!text.contains(expectedText))
            QFAIL(
                qPrintable(QStringLiteral("message \"%1\" lacks \"%2\"").arg(text, expectedText)));
        // NoIcon stands for "do not check", so callers that care only about the text can leave it
        // out.
        if (icon != QMessageBox::NoIcon)
            QCOMPARE(shown, icon);
    });
}

// For a dialog that opens on its own from the event loop, such as the player dialog after New. A
// dialog opened inside a blocking call needs its answer set up before that call instead.
void CloseNextModal() {
    auto a = AnswerNextModal([](QWidget* m) { m->close(); });
    QVERIFY(WaitAnswered(a));
}

} // namespace

class TestMainFrame : public QObject {
    Q_OBJECT
  private slots:
    void startUpBuildsNewPresentation();
    void startUpOpensTheCommandLineDocument();
    void startUpEndsWhenTheDocumentCannotBeOpened();
    void saveCloseReopenKeepsThePresentation();
    void askToSave_data();
    void askToSave();
    void exitAsksToSaveAndStoresTheBarLayout();
    void barLayoutIsRestored();
    void failedLoadKeepsTheOpenPresentation();
    void failedSaveLeavesTheDocument();
    void recentFileList();
    void drops_data();
    void drops();
    void handOverWaitsForOpenDialog();
    void handOverAsksToSaveModified();
    void aboutBox();
    void saveAsAsksBeforeReplacing();
    void publishShowsWhereTheScriptWentInTheStatusBar();
    void windowPlacementIsRestored();
    void openAndSaveAsStartInTheDocumentFolder_data();
    void openAndSaveAsStartInTheDocumentFolder();
};

void TestMainFrame::startUpBuildsNewPresentation() {
    // Declared before the application, so the settings outlive it and are still there when it is
    // destroyed at the end of the test.
    TempSettings settings;
    StartOptions options;
    options.settingsPath = settings.IniPath();
    options.singleInstance = false;
    CKelvaneApp app(options);
    QVERIFY(app.InitInstance({QStringLiteral("kelvane")}));
    CMainFrame* frame = app.MainFrame();
    QVERIFY(frame && frame->isVisible());
    QCOMPARE(DumpTree(frame->View().Tree()), kInitialTree);
    QCOMPARE(frame->View().Tree().Kind(frame->View().SelectedNode()), NodeKind::RootLayout);
    // Qt replaces the "[*]" with its modified mark when the title is shown; windowTitle() returns
    // it unchanged, so the expected titles all carry it.
    QCOMPARE(frame->windowTitle(), QStringLiteral("Untitled[*] - Kelvane"));
    QVERIFY(!frame->isWindowModified());

    // The player dialog follows on its own.
    QVERIFY(frame->View().PlayerTimerPending());
    // Set by the handler and checked afterwards, so the dialog is still answered when it is of the
    // wrong type.
    bool wasPlayer = false;
    auto answer = AnswerNextModal([&](QWidget* m) {
        wasPlayer = qobject_cast<CPlayerDlg*>(m) != nullptr;
        ClickButton(m, QDialogButtonBox::Ok);
    });
    QVERIFY(WaitAnswered(answer));
    QVERIFY(wasPlayer);
    // OK with nothing typed applies the values the dialog proposes, and that alone makes the new
    // document modified.
    QCOMPARE(frame->Document().Player().width, 320u);
    QCOMPARE(frame->Document().Player().height, 213u);
    QTRY_VERIFY(frame->isWindowModified());
    QCOMPARE(app.ExitInstance(0), 0);
}

void TestMainFrame::startUpOpensTheCommandLineDocument() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("show.sms"));
    WriteDocument(path, QStringLiteral("intro.gif"));

    TempSettings settings;
    StartOptions options;
    options.settingsPath = settings.IniPath();
    options.singleInstance = false;
    CKelvaneApp app(options);
    QVERIFY(app.InitInstance({QStringLiteral("kelvane"), path}));
    CMainFrame* frame = app.MainFrame();
    QCOMPARE(frame->windowTitle(), QStringLiteral("show.sms[*] - Kelvane"));
    // The player dialog belongs to new presentations; opening a document must not schedule it.
    QVERIFY(!frame->View().PlayerTimerPending());
    QVERIFY(DumpTree(frame->View().Tree()).contains(QStringLiteral("3:14:intro.gif:5000")));
    // A document given at start-up enters the recent list just as one opened from the menu.
    QCOMPARE(frame->RecentFiles().value(0), path);
}

void TestMainFrame::startUpEndsWhenTheDocumentCannotBeOpened() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.sms"));
    WriteGarbage(path);
    TempSettings settings;
    StartOptions options;
    options.settingsPath = settings.IniPath();
    options.singleInstance = false;
    CKelvaneApp app(options);
    // Set up before InitInstance, which shows the message and returns only after it is answered.
    auto answer = AnswerMessage(path, QMessageBox::Ok, QMessageBox::Critical);
    QVERIFY(!app.InitInstance({QStringLiteral("kelvane"), path}));
    QVERIFY(WaitAnswered(answer));
    // A failed start leaves exit code 1 and no main window for the caller to use.
    QCOMPARE(app.ExitCode(), 1);
    QVERIFY(!app.MainFrame());
}

// Fills a presentation with varied values, saves it, rebuilds the window and compares everything
// after loading. Reopen replaces the frame, so doc and tree must not be used after it; later
// checks go through f.Frame() again.
void TestMainFrame::saveCloseReopenKeepsThePresentation() {
    ShellFixture f;
    f.StartNew();
    CKelvaneDoc& doc = f.Frame().Document();
    PresentationTree& tree = f.Frame().View().Tree();
    doc.Regions().AddRegion(CSmilRegion("main", "fill", 10, 20, 200, 100, 0x0000FF, 2));
    // The edge values: no second name, no colour and a negative z-order, each of which has to
    // survive the file.
    doc.Regions().AddRegion(CSmilRegion("side", "", 0, 0, 50, 60, kNoColor, -1));
    tree.AppendChild(GetHeaderNode(tree), {NodeKind::Region, 0, "main : fill"});
    tree.AppendChild(GetHeaderNode(tree), {NodeKind::Region, 0, "side"});
    doc.ApplyPlayerAttributes(400, 300, 0x00FF00);
    doc.SetBaseAddresses("/media/", "http://example.com/media/");
    f.AddContent(QStringLiteral("main - pic.gif"));
    const NodeId body = GetBodyNode(tree);
    // Packs two 16-bit numbers into one value, 20 in the upper half and 9 in the lower, which
    // makes 1310729. A round trip that kept only 16 bits would return 9.
    tree.AppendChild(body, {NodeKind::RealMedia, (20u << 16) | 9u, "side - video.rm"});

    // Taken as copies, since the originals go away with the old window.
    const QStringList dump = f.TreeDump();
    const std::vector<CSmilRegion> regions = doc.Regions().All();
    const PlayerAttributes player = doc.Player();

    // Save on an untitled document asks for a name, proposing the title.
    const QString path = f.Path(QStringLiteral("show.sms"));
    // The chooser takes its answers from a queue, so the reply must be in place before the command
    // that asks for it.
    f.Chooser().QueueAccept(path);
    f.Frame().Commands().Action(ID_FILE_SAVE)->trigger();
    QCOMPARE(f.Chooser().RunCount(), 1);
    const FileChooserRequest& request = f.Chooser().LastRequest();
    QCOMPARE(request.initialFileName, QStringLiteral("Untitled.sms"));
    QCOMPARE(request.defaultExtension, QStringLiteral("sms"));
    QCOMPARE(request.filter, QStringLiteral("SMIL Source Document (*.sms)|*.sms||"));
    QVERIFY(request.saveStyle);
    QVERIFY(QFile::exists(path));
    QCOMPARE(f.Frame().windowTitle(), QStringLiteral("show.sms[*] - Kelvane"));
    QVERIFY(!f.Frame().isWindowModified());

    // Save again goes straight to the file.
    f.Frame().Commands().Action(ID_FILE_SAVE)->trigger();
    // Still one run: the document has a path now, so no name is asked for.
    QCOMPARE(f.Chooser().RunCount(), 1);

    // Starts over with a new window, so what is compared below can come only from the file.
    f.Reopen();
    f.Chooser().QueueAccept(path);
    f.Frame().Commands().Action(ID_FILE_OPEN)->trigger();
    QVERIFY(!f.Chooser().LastRequest().saveStyle);
    QCOMPARE(f.TreeDump(), dump);
    QVERIFY(f.Frame().Document().Regions().All() == regions);
    QVERIFY(f.Frame().Document().Player() == player);
    QCOMPARE(f.Frame().Document().LocalBase(), std::string("/media/"));
    QCOMPARE(f.Frame().Document().RemoteBase(), std::string("http://example.com/media/"));
    QCOMPARE(f.Frame().windowTitle(), QStringLiteral("show.sms[*] - Kelvane"));
    QVERIFY(!f.Frame().isWindowModified());
    QVERIFY(!f.Frame().View().PlayerTimerPending());
}

// Six rows: each of the two commands with each of the three answers.
void TestMainFrame::askToSave_data() {
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("answer");
    for (bool open : {false, true}) {
        const char* cmd = open ? "Open" : "New";
        QTest::addRow("%s Yes", cmd) << open << int(QMessageBox::Yes);
        QTest::addRow("%s No", cmd) << open << int(QMessageBox::No);
        QTest::addRow("%s Cancel", cmd) << open << int(QMessageBox::Cancel);
    }
}

void TestMainFrame::askToSave() {
    // The row decides which replies are queued, and in what order. For Open with Yes, other.sms is
    // taken first and saved.sms second, matching the order in which the two dialogs appear.
    QFETCH(bool, open);
    QFETCH(int, answer);
    ShellFixture f;
    const QString other = f.Path(QStringLiteral("other.sms"));
    if (open)
        WriteDocument(other, QStringLiteral("other.gif"));
    f.StartNew();
    f.AddContent();
    // Taken before the command, as the state that Cancel has to bring back.
    const QStringList edited = f.TreeDump();
    const QString saved = f.Path(QStringLiteral("saved.sms"));

    if (open)
        f.Chooser().QueueAccept(other); // the Open dialog comes first
    if (answer == QMessageBox::Yes)
        f.Chooser().QueueAccept(saved); // then Save As
    auto asked = AnswerMessage(QStringLiteral("Save changes to Untitled?"),
                               QMessageBox::StandardButton(answer), QMessageBox::Warning);
    f.Frame().Commands().Action(open ? ID_FILE_OPEN : ID_FILE_NEW)->trigger();
    QVERIFY(WaitAnswered(asked));

    // Only Yes may write the file; No and Cancel leave nothing on disk.
    QCOMPARE(QFile::exists(saved), answer == QMessageBox::Yes);
    // With Open, a file has already been chosen when Cancel is answered, and even then the edited
    // tree, its modified mark and its title must stay.
    if (answer == QMessageBox::Cancel) {
        QCOMPARE(f.TreeDump(), edited);
        QVERIFY(f.Frame().isWindowModified());
        QCOMPARE(f.Frame().windowTitle(), QStringLiteral("Untitled[*] - Kelvane"));
        return;
    }
    if (open) {
        QCOMPARE(f.Frame().windowTitle(), QStringLiteral("other.sms[*] - Kelvane"));
        QVERIFY(f.TreeDump().contains(QStringLiteral("3:14:other.gif:5000")));
    } else {
        QCOMPARE(f.TreeDump(), kInitialTree);
        QCOMPARE(f.Frame().windowTitle(), QStringLiteral("Untitled[*] - Kelvane"));
        // Closed without OK, so the proposed player values are not applied and the check below
        // still finds the document unmodified.
        CloseNextModal(); // the new presentation's player dialog
    }
    QVERIFY(!f.Frame().isWindowModified());
}

void TestMainFrame::exitAsksToSaveAndStoresTheBarLayout() {
    ShellFixture f;
    f.StartNew();
    f.AddContent();
    auto cancel = AnswerMessage(QStringLiteral("Save changes to Untitled?"), QMessageBox::Cancel);
    f.Frame().Commands().Action(ID_APP_EXIT)->trigger();
    QVERIFY(WaitAnswered(cancel));
    QVERIFY(f.Frame().isVisible());
    // The layout is in the store although the exit was cancelled, so storing it does not depend on
    // the window really closing.
    QVERIFY(f.Settings().Contains(QStringLiteral("Dock"), QStringLiteral("State")));

    // The cancelled exit left the document modified, so the question comes a second time; No
    // closes the window without saving.
    auto discard = AnswerMessage(QStringLiteral("Save changes to Untitled?"), QMessageBox::No);
    f.Frame().Commands().Action(ID_APP_EXIT)->trigger();
    QVERIFY(WaitAnswered(discard));
    QVERIFY(!f.Frame().isVisible());
}

void TestMainFrame::barLayoutIsRestored() {
    ShellFixture f;
    f.Frame().show();
    // Adding a bar the window already has moves it, here to the left edge.
    f.Frame().addToolBar(Qt::LeftToolBarArea, f.Frame().ToolBar());
    f.Frame().Commands().Action(ID_VIEW_STATUS_BAR)->trigger();
    f.Reopen();
    f.Frame().show();
    QCOMPARE(f.Frame().toolBarArea(f.Frame().ToolBar()), Qt::LeftToolBarArea);
    // isHidden() is true only for a widget hidden on purpose, so the check does not depend on
    // whether its window is showing.
    QVERIFY(f.Frame().statusBar()->isHidden());
    // Brings the check marks up to date with the bars before they are read.
    f.Frame().UpdateCommands();
    QVERIFY(!f.Frame().Commands().Action(ID_VIEW_STATUS_BAR)->isChecked());
    QVERIFY(f.Frame().Commands().Action(ID_VIEW_TOOLBAR)->isChecked());
}

// Fails to load twice, once on bad content and once on a missing file. The second round also shows
// that the first left the window in working order.
void TestMainFrame::failedLoadKeepsTheOpenPresentation() {
    ShellFixture f;
    f.StartNew();
    f.AddContent();
    const QString good = f.Path(QStringLiteral("good.sms"));
    QVERIFY(f.SaveTo(good));
    const QStringList tree = f.TreeDump();
    const QString title = f.Frame().windowTitle();
    const QString bad = f.Path(QStringLiteral("bad.sms"));
    WriteGarbage(bad);

    for (const QString& path : {bad, f.Path(QStringLiteral("missing.sms"))}) {
        f.Chooser().QueueAccept(path);
        auto message = AnswerMessage(path, QMessageBox::Ok, QMessageBox::Critical);
        f.Frame().Commands().Action(ID_FILE_OPEN)->trigger();
        QVERIFY(WaitAnswered(message));
        QCOMPARE(f.TreeDump(), tree);
        QCOMPARE(f.Frame().windowTitle(), title);
        // The path must still be the good file's, or the next Save would write to the file that
        // failed to load.
        QCOMPARE(f.Frame().Document().GetPathName(), good.toStdString());
        QVERIFY(!f.Frame().Document().IsModified());
        QVERIFY(!f.Frame().RecentFiles().contains(path));
        // No player dialog follows the message.
        QVERIFY(!f.Frame().View().PlayerTimerPending());
        // Counts dialogs during the wait, which gives a player dialog scheduled by mistake time to
        // appear.
        ModalGuard guard;
        QTest::qWait(700);
        QCOMPARE(guard.Count(), 0);
    }
}

void TestMainFrame::failedSaveLeavesTheDocument() {
    ShellFixture f;
    f.StartNew();
    f.AddContent();
    const QStringList dump = f.TreeDump();
    // The folder does not exist, so the file cannot be created.
    const QString target = f.Path(QStringLiteral("no such folder/x.sms"));
    f.Chooser().QueueAccept(target);
    auto message = AnswerMessage(target, QMessageBox::Ok, QMessageBox::Critical);
    f.Frame().Commands().Action(ID_FILE_SAVE_AS)->trigger();
    QVERIFY(WaitAnswered(message));
    // The path stays empty, so the document still counts as untitled and the name that failed is
    // not kept.
    QVERIFY(f.Frame().Document().GetPathName().empty());
    QVERIFY(f.Frame().isWindowModified());
    QCOMPARE(f.Frame().windowTitle(), QStringLiteral("Untitled[*] - Kelvane"));
    QCOMPARE(f.TreeDump(), dump);
    // A file enters the list only after a successful save.
    QVERIFY(f.Frame().RecentFiles().isEmpty());
}

// Follows the list through saves, a new window and the menu. paths[0] to paths[4] are a.sms to
// e.sms, and the list's order is checked against these indexes.
void TestMainFrame::recentFileList() {
    ShellFixture f;
    f.StartNew();
    QStringList paths;
    for (const char* name : {"a.sms", "b.sms", "c.sms", "d.sms", "e.sms"}) {
        paths << f.Path(QString::fromLatin1(name));
        QVERIFY(f.SaveTo(paths.back()));
    }
    // Five files were saved and four places exist, so a.sms, the oldest, has dropped out.
    const QStringList newestFirst{paths[4], paths[3], paths[2], paths[1]};
    QCOMPARE(f.Frame().RecentFiles(), newestFirst);
    // Saving under a name already listed moves it to the top.
    QVERIFY(f.SaveTo(paths[2]));
    // c.sms moves from third place to first without a second entry, and the others keep their
    // order.
    QCOMPARE(f.Frame().RecentFiles(), (QStringList{paths[2], paths[4], paths[3], paths[1]}));

    // The list is the store's: a new window shows it, numbered, in the File menu.
    f.Reopen();
    QMenu* file = f.Frame().Commands().Menu(QStringLiteral("&File"));
    // The menu fills in its entries when it is about to show. The signal is sent by hand, as the
    // menu is never opened here.
    emit file->aboutToShow();
    QStringList entries;
    QList<QAction*> entryActions;
    for (QAction* a : file->actions()) {
        // Recent entries are told from the other commands by their text, an ampersand followed by
        // a digit, as in "&1 ".
        if (a->isVisible() && a->text().startsWith(QLatin1Char('&')) && a->text()[1].isDigit()) {
            entries << a->text();
            entryActions << a;
        }
    }
    QCOMPARE(entries.size(), 4);
    QVERIFY(entries[0].startsWith(QStringLiteral("&1 ")) &&
            entries[0].endsWith(QStringLiteral("c.sms")));
    QVERIFY(entries[3].startsWith(QStringLiteral("&4 ")) &&
            entries[3].endsWith(QStringLiteral("b.sms")));
    QCOMPARE(entryActions[0]->statusTip(), QStringLiteral("Open this document"));

    // Choosing an entry opens it; an entry whose file is gone leaves the list after the
    // message.
    entryActions[1]->trigger();
    QCOMPARE(f.Frame().windowTitle(), QStringLiteral("e.sms[*] - Kelvane"));
    QVERIFY(QFile::remove(paths[3]));
    // Opening e.sms moved it to the top, so the entries are built again and d.sms is looked up by
    // name; the actions gathered earlier may no longer match their files.
    emit file->aboutToShow();
    QAction* gone = nullptr;
    for (QAction* a : file->actions())
        if (a->isVisible() && a->text().endsWith(QStringLiteral("d.sms")))
            gone = a;
    QVERIFY(gone);
    auto message = AnswerMessage(paths[3], QMessageBox::Ok, QMessageBox::Critical);
    gone->trigger();
    QVERIFY(WaitAnswered(message));
    // The failed open removes only this entry, which leaves three of the four.
    QVERIFY(!f.Frame().RecentFiles().contains(paths[3]));
    QCOMPARE(f.Frame().RecentFiles().size(), 3);
}

// Rows name the widget dropped on and the file. The tree rows expect the frame to refuse the drop,
// so they have no message and leave the title alone, whatever the extension.
void TestMainFrame::drops_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message"); // empty: no message
    QTest::addColumn<bool>("opens");
    const QString sorry = QStringLiteral("Sorry, cannot handle files with the extension '%1'");
    // The message gives the extension in lower case, so notes.TXT is reported as '.txt'.
    QTest::newRow("text on the status bar") << "status"
                                            << "notes.TXT" << sorry.arg(".txt") << false;
    QTest::newRow("no dot on the status bar") << "status"
                                              << "README" << sorry.arg("") << false;
    // Only a dot in the file name counts: "v1.2/notes" has no extension, and a search through the
    // whole path would give ".2/notes".
    QTest::newRow("dot only in a folder name") << "menu"
                                               << "v1.2/notes" << sorry.arg("") << false;
    // The extension is matched without regard to case, while the title keeps the name as it was
    // given, "show.SMS".
    QTest::newRow("document on the toolbar") << "toolbar"
                                             << "show.SMS" << QString() << true;
    QTest::newRow("document on the menu bar") << "menu"
                                              << "show.sms" << QString() << true;
    QTest::newRow("document on the tree") << "tree"
                                          << "show.sms" << QString() << false;
    QTest::newRow("text on the tree") << "tree"
                                      << "notes.txt" << QString() << false;
}

void TestMainFrame::drops() {
    QFETCH(QString, target);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QFETCH(bool, opens);
    ShellFixture f;
    const QString path = f.Path(name);
    // Only documents are written to disk. The other files do not exist, since their extension
    // alone decides what happens.
    if (name.endsWith(QStringLiteral(".sms"), Qt::CaseInsensitive))
        WriteDocument(path);
    f.StartNew();
    CMainFrame& frame = f.Frame();
    // The bars reach their final places only once the window is shown; the drop position is
    // computed from them.
    QVERIFY(QTest::qWaitForWindowExposed(&frame));

    QWidget* onto = target == QLatin1String("status")    ? static_cast<QWidget*>(frame.statusBar())
                    : target == QLatin1String("toolbar") ? static_cast<QWidget*>(frame.ToolBar())
                    : target == QLatin1String("menu")    ? static_cast<QWidget*>(frame.menuBar())
                                                         : frame.View().viewport();
    // The events go to the frame, so the widget's centre is given in the frame's coordinates, from
    // which the frame tells what lies under the drop.
    const QPoint pos = onto->mapTo(&frame, onto->rect().center());
    const bool frameDrop = target != QLatin1String("tree");
    QCOMPARE(frame.IsFrameDropPoint(pos), frameDrop);

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // Sent straight to the frame, without a real drag by the window system. Accepting here is what
    // would make a real drag go on to a drop.
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &enter);
    QCOMPARE(enter.isAccepted(), frameDrop);

    std::shared_ptr<ModalAnswer> answer;
    // Must be ready before the drop is sent, because the message may open while that event is
    // being handled.
    if (!message.isEmpty())
        answer = AnswerMessage(message, QMessageBox::Ok, QMessageBox::Critical);
    QDropEvent drop(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&frame, &drop);
    QCOMPARE(drop.isAccepted(), frameDrop);
    if (answer) {
        QVERIFY(WaitAnswered(answer));
    } else {
        // With no message expected, lets pending events run and makes sure no dialog turns up.
        ModalGuard guard;
        QCoreApplication::processEvents();
        QCOMPARE(guard.Count(), 0);
    }
    QCOMPARE(frame.windowTitle(), opens ? name + QStringLiteral("[*] - Kelvane")
                                        : QStringLiteral("Untitled[*] - Kelvane"));
}

void TestMainFrame::handOverWaitsForOpenDialog() {
    ShellFixture f;
    const QString path = f.Path(QStringLiteral("handed.sms"));
    WriteDocument(path);
    f.StartNew();
    // Starts as true, so the test also fails if the handler never gets to set it.
    bool openedUnderDialog = true;
    auto answer = AnswerNextModal([&](QWidget* m) {
        // Hands the document over while the About box is open, then runs events to give the frame
        // every chance to open it too early.
        f.Frame().HandOver(path);
        QCoreApplication::processEvents();
        openedUnderDialog = !f.Frame().Document().GetPathName().empty();
        ClickButton(m, QDialogButtonBox::Ok);
    });
    f.Frame().Commands().Action(ID_APP_ABOUT)->trigger();
    QVERIFY(WaitAnswered(answer));
    QVERIFY(!openedUnderDialog);
    // Polls, since the waiting document opens only after the box has closed and events run again.
    QTRY_COMPARE(f.Frame().windowTitle(), QStringLiteral("handed.sms[*] - Kelvane"));
}

void TestMainFrame::handOverAsksToSaveModified() {
    ShellFixture f;
    const QString path = f.Path(QStringLiteral("handed.sms"));
    WriteDocument(path);
    f.StartNew();
    f.AddContent();
    // An activation request alone changes nothing.
    f.Frame().HandOver(QString());
    QCOMPARE(f.Frame().windowTitle(), QStringLiteral("Untitled[*] - Kelvane"));
    QVERIFY(f.Frame().isWindowModified());

    // A refused hand-over is dropped: the document stays, and the second hand-over below has to
    // ask again.
    auto cancel = AnswerMessage(QStringLiteral("Save changes to Untitled?"), QMessageBox::Cancel);
    f.Frame().HandOver(path);
    QVERIFY(WaitAnswered(cancel));
    QCOMPARE(f.Frame().windowTitle(), QStringLiteral("Untitled[*] - Kelvane"));

    auto discard = AnswerMessage(QStringLiteral("Save changes to Untitled?"), QMessageBox::No);
    f.Frame().HandOver(path);
    QVERIFY(WaitAnswered(discard));
    QCOMPARE(f.Frame().windowTitle(), QStringLiteral("handed.sms[*] - Kelvane"));
}

void TestMainFrame::aboutBox() {
    ShellFixture f;
    f.Frame().show();
    QString title, version, notice;
    bool logo = false, okClosed = false;
    auto answer = AnswerNextModal([&](QWidget* m) {
        title = m->windowTitle();
        // The labels are found by what they show, so their order and object names do not matter.
        for (QLabel* l : m->findChildren<QLabel*>()) {
            if (l->text() == QStringLiteral("Kelvane, ver. 1.0"))
                version = l->text();
            if (l->text().contains(QStringLiteral("Torvenna")))
                notice = l->text();
            if (!l->pixmap().isNull())
                logo = true;
        }
        // The result is kept as well, to prove that the box really has an OK button to close it.
        okClosed = ClickButton(m, QDialogButtonBox::Ok);
    });
    f.Frame().Commands().Action(ID_APP_ABOUT)->trigger();
    QVERIFY(WaitAnswered(answer));
    QCOMPARE(title, QStringLiteral("About Kelvane"));
    QCOMPARE(version, QStringLiteral("Kelvane, ver. 1.0"));
    // One line break means the notice takes exactly two lines.
    QCOMPARE(notice.count(QLatin1Char('\n')), 1);
    QVERIFY(logo);
    QVERIFY(okClosed);
}

void TestMainFrame::saveAsAsksBeforeReplacing() {
    ShellFixture f;
    f.StartNew();
    // A cancelled dialog is enough, because only the request made to it is examined.
    f.Chooser().QueueCancel();
    f.Frame().Commands().Action(ID_FILE_SAVE_AS)->trigger();
    QCOMPARE(f.Chooser().RunCount(), 1);
    QVERIFY(f.Chooser().LastRequest().saveStyle);
    // The chooser itself asks before an existing document is chosen.
    QVERIFY(f.Chooser().LastRequest().confirmOverwrite);
}

// Compares the bar with counts taken from the script writer itself, so the test holds when the
// writer's checks change.
void TestMainFrame::publishShowsWhereTheScriptWentInTheStatusBar() {
    ShellFixture f;
    f.StartNew();
    PresentationTree& tree = f.Frame().View().Tree();
    // An anchor outside any group and a clip without a region: an error and a warning or so;
    // the writer's own counts are what the bar must show.
    tree.AppendChild(GetBodyNode(tree), {NodeKind::Anchor, 0, "Anchor"});
    tree.AppendChild(GetBodyNode(tree), {NodeKind::Image, 1000, "a.gif"});
    // Publishing needs a saved document.
    f.Chooser().QueueAccept(f.Path(QStringLiteral("show.sms")));
    f.Frame().Commands().Action(ID_FILE_SAVE)->trigger();
    const QString script = f.Path(QStringLiteral("out.smi"));
    // Run on the same tree, after the save and with the same output path as the command, so both
    // runs start from the same input.
    const GeneratedScript expected =
        GenerateScript(tree, ScriptInputs::FromDocument(f.Frame().Document(), 3, true),
                       script.toStdString(), false);
    // If both counts were 0, the bar could ignore the real numbers and still match.
    QVERIFY(expected.errors + expected.warnings > 0);

    f.Chooser().QueueAccept(script);
    f.Frame().Commands().Action(ID_PUBLISH_LOCALLY)->trigger();
    QVERIFY(QFile::exists(script));
    QCOMPARE(f.Frame().statusBar()->currentMessage(),
             QStringLiteral("Published %1: %2 error(s), %3 warning(s)")
                 .arg(script)
                 .arg(expected.errors)
                 .arg(expected.warnings));

    // A script that cannot be written says so in its message, not in the bar.
    f.Frame().statusBar()->clearMessage();
    // The folder "gone" does not exist, so writing the script fails. The bar was cleared first, so
    // the earlier success message cannot be taken for a new one.
    f.Chooser().QueueAccept(f.Path(QStringLiteral("gone/out.smi")));
    auto answer = AnswerNextModal([](QWidget* m) { m->close(); });
    f.Frame().Commands().Action(ID_PUBLISH_LOCALLY)->trigger();
    QVERIFY(WaitAnswered(answer));
    QCOMPARE(f.Frame().statusBar()->currentMessage(), QString());
}

void TestMainFrame::windowPlacementIsRestored() {
    ShellFixture f;
    f.Frame().show();
    const QRect placed(70, 80, 610, 470);
    f.Frame().setGeometry(placed);
    // A window system may apply a new geometry with a delay, so the test waits for it before the
    // window is closed and its placement stored.
    QTRY_COMPARE(f.Frame().geometry(), placed);
    f.Reopen();
    // Before the window is shown only the size is compared; the position is checked once it is on
    // screen.
    QCOMPARE(f.Frame().geometry().size(), placed.size());
    f.Frame().show();
    QTRY_COMPARE(f.Frame().geometry(), placed);
    QVERIFY(f.Settings().Contains(QStringLiteral("Window"), QStringLiteral("Geometry")));
}

void TestMainFrame::openAndSaveAsStartInTheDocumentFolder_data() {
    QTest::addColumn<QString>("state");
    QTest::newRow("nothing opened yet") << "fresh";
    QTest::newRow("a saved document") << "saved";
    QTest::newRow("a new presentation after one was saved") << "recent";
}

// Opens both dialogs in one state and compares the folders they start in. A fresh window leaves
// expected empty, so no folder may be proposed.
void TestMainFrame::openAndSaveAsStartInTheDocumentFolder() {
    QFETCH(QString, state);
    ShellFixture f;
    f.StartNew();
    QTemporaryDir docs;
    QString expected;
    if (state != QLatin1String("fresh")) {
        QVERIFY(f.SaveTo(docs.filePath(QStringLiteral("show.sms"))));
        expected = QDir(docs.path()).absolutePath();
    }
    if (state == QLatin1String("recent")) {
        // New schedules the player dialog, which would otherwise get in the way of the choosers
        // below.
        auto player = AnswerNextModal([](QWidget* m) { m->close(); });
        QVERIFY(f.Frame().OnFileNew());
        QVERIFY(WaitAnswered(player));
        // The new presentation has no path, so the folder expected below has to be remembered from
        // the document before it.
        QVERIFY(f.Frame().Document().GetPathName().empty());
    }
    // Both dialogs are cancelled, so the document does not change and the second request is made
    // in the same state as the first.
    f.Chooser().QueueCancel();
    f.Frame().Commands().Action(ID_FILE_OPEN)->trigger();
    f.Chooser().QueueCancel();
    f.Frame().Commands().Action(ID_FILE_SAVE_AS)->trigger();
    QCOMPARE(f.Chooser().RunCount(), 2);
    // Taken after both runs, when the list of requests no longer grows and the references stay
    // valid.
    const FileChooserRequest& open = f.Chooser().Requests()[0];
    const FileChooserRequest& saveAs = f.Chooser().Requests()[1];
    QCOMPARE(open.folder, expected);
    QCOMPARE(saveAs.folder, expected);
    // Open lists every file besides documents; Save As only documents.
    QCOMPARE(ToQtNameFilters(open.filter),
             (QStringList{"SMIL Source Document (*.sms)", "All Files (*)"}));
    QCOMPARE(open.filterIndex, 1u);
    QCOMPARE(ToQtNameFilters(saveAs.filter), QStringList{"SMIL Source Document (*.sms)"});
}

// Creates the QApplication and runs the slots, each test with its data rows. The .moc include
// below supplies the meta-object code for the class defined in this source file.
QTEST_MAIN(TestMainFrame)
#include "tst_main_frame.moc"
