// The Problems and Timeline docks of the main window: their models stay sound while the
// presentation changes, the lists follow edits and loads, clicks select, the tree's rows
// carry the marks, missing media files are found off the user-interface thread, and the
// status bar shows the counts and the length.
#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>

#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/main_frame.h"
#include "model/document_changes.h"
#include "model/labels.h"
#include "model/tree_ops.h"
#include "support/shell_fixture.h"
#include "view/kelvane_view.h"
#include "view/presentation_model.h"
#include "view/problems_dock.h"
#include "view/timeline_dock.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {

// "index:code" of every problem listed, as the model shows it.
QStringList Listed(const ProblemListModel& model) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        const Problem* p = model.ProblemAt(row);
        out << (p->OnRegion() ? QStringLiteral("r%1").arg(p->region) : QString::number(p->index)) +
                   QLatin1Char(':') + model.index(row).data(ProblemListModel::kCodeRole).toString();
    }
    return out;
}

QString PaneText(CMainFrame& frame, const char* name) {
    auto* label = frame.statusBar()->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("(no pane)");
}

} // namespace

class TestProblemsTimeline : public QObject {
    Q_OBJECT
  private slots:
    void listFollowsEditsAndLoads();
    void listsFollowUndoAndRedo();
    void clickingSelectsNodesAndRegions();
    void missingMediaFoundOffTheUiThread();
    void timelineFollowsTheTree();
    void docksToggleFromTheViewMenu();
};

void TestProblemsTimeline::listFollowsEditsAndLoads() {
    ShellFixture shell;
    shell.StartNew();
    CMainFrame& frame = shell.Frame();
    ProblemsDock& dock = frame.Problems();
    QAbstractItemModelTester problemsTester(&dock.Model(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester timelineTester(&frame.Timeline().Model(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTRY_COMPARE(Listed(dock.Model()), QStringList());
    QCOMPARE(PaneText(frame, "ProblemsPane"), QStringLiteral("0 errors, 0 warnings"));

    // Script 0, Header 1, Root Layout 2, Body 3: an empty Sequence (4) is a warning.
    CKelvaneView& view = frame.View();
    PresentationTree& tree = view.Tree();
    view.SelectNode(GetBodyNode(tree));
    view.InsertContainer(NodeKind::Sequence);
    const NodeId seq = tree.Child(GetBodyNode(tree), 0);
    QVERIFY(seq != kNoNode);
    QTRY_COMPARE(Listed(dock.Model()), QStringList{"4:empty-container"});
    QCOMPARE(PaneText(frame, "ProblemsPane"), QStringLiteral("0 errors, 1 warning"));
    QCOMPARE(dock.NodeMarks().count(seq), size_t{1});

    // An anchor without reference inside it: an error, and the Sequence is no longer empty.
    view.SelectNode(seq);
    view.InsertContainer(NodeKind::Anchor);
    QTRY_COMPARE(Listed(dock.Model()),
                 (QStringList{"5:anchor-without-reference", "5:empty-container"}));
    QCOMPARE(PaneText(frame, "ProblemsPane"), QStringLiteral("1 error, 1 warning"));
    QCOMPARE(dock.NodeMarks().count(seq), size_t{0});
    const NodeId anchor = tree.Child(seq, 0);
    QCOMPARE(dock.NodeMarks().at(anchor), ProblemSeverity::Error);

    // Relabelling and deleting reach the list too.
    tree.SetLabel(anchor, "http://example.com/");
    QTRY_COMPARE(Listed(dock.Model()), QStringList{"5:empty-container"});
    view.SelectNode(anchor);
    view.DeleteSelectedNode();
    QTRY_COMPARE(Listed(dock.Model()), QStringList{"4:empty-container"});

    // A loaded document replaces the list.
    const QString path = shell.Path(QStringLiteral("loaded.sms"));
    WriteDocument(path, QStringLiteral("nowhere - pic.gif"));
    frame.Document().SetModifiedFlag(false); // no question about saving the edits
    QVERIFY(frame.OpenDocumentFile(path));
    // Opening looks for the media files too: pic.gif is not beside the document.
    QTRY_VERIFY(!dock.MediaCheckPending());
    QTRY_COMPARE(Listed(dock.Model()), (QStringList{"5:unknown-region", "5:missing-media"}));
    QCOMPARE(PaneText(frame, "ProblemsPane"), QStringLiteral("1 error, 1 warning"));
    // And a new presentation empties it.
    QVERIFY(frame.OnFileNew());
    QTRY_COMPARE(Listed(dock.Model()), QStringList());
}

// The document's reversible changes, done and undone: the lists follow every notice, of the
// tree and of the regions and player alike.
void TestProblemsTimeline::listsFollowUndoAndRedo() {
    ShellFixture shell;
    shell.StartNew();
    CMainFrame& frame = shell.Frame();
    ProblemsDock& problems = frame.Problems();
    TimelineDock& timeline = frame.Timeline();
    QAbstractItemModelTester problemsTester(&problems.Model(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester timelineTester(&timeline.Model(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
    CKelvaneDoc& doc = frame.Document();
    PresentationTree& tree = doc.Tree();
    ChangeHistory history(doc);
    QTRY_COMPARE(Listed(problems.Model()), QStringList());

    // A Sequence (4) holding a video of 3 s (5) in region "main", which the document lacks.
    QVERIFY(history.Push(std::make_unique<InsertNodes>(
        GetBodyNode(tree), 0,
        std::vector<NodeRecord>{{0, {NodeKind::Sequence, 0, "Sequence"}},
                                {1, {NodeKind::RealMedia, (30u << 16), "main - v.rm"}}})));
    QTRY_COMPARE(Listed(problems.Model()), QStringList{"5:unknown-region"});
    QTRY_COMPARE(timeline.LengthText(), QStringLiteral("Length 0:03.0"));
    // The region arrives (as record and node): the clip is fine, the region too wide.
    doc.SetPlayer({100, 100, kNoColor});
    QVERIFY(history.Push(std::make_unique<AddRegion>(
        CSmilRegion("main", "", 50, 0, 60, 10, kNoColor, -1), GetHeaderNode(tree), 1)));
    QTRY_COMPARE(Listed(problems.Model()), QStringList{"r0:region-outside-player"});
    // The player grows: nothing left.
    QVERIFY(history.Push(std::make_unique<ChangePlayer>(PlayerAttributes{100, 200, kNoColor})));
    QTRY_COMPARE(Listed(problems.Model()), QStringList());

    history.Undo();
    QTRY_COMPARE(Listed(problems.Model()), QStringList{"r0:region-outside-player"});
    history.Undo();
    QTRY_COMPARE(Listed(problems.Model()), QStringList{"5:unknown-region"});
    history.Undo();
    QTRY_COMPARE(Listed(problems.Model()), QStringList());
    QTRY_COMPARE(timeline.LengthText(), QStringLiteral("Length 0:00.0"));
    QCOMPARE(timeline.Model().rowCount(), 0);
    history.Redo();
    QTRY_COMPARE(Listed(problems.Model()), QStringList{"5:unknown-region"});
    QTRY_COMPARE(timeline.Model().rowCount(), 3); // Body, Sequence, video
}

void TestProblemsTimeline::clickingSelectsNodesAndRegions() {
    ShellFixture shell;
    shell.StartNew();
    CMainFrame& frame = shell.Frame();
    ProblemsDock& dock = frame.Problems();
    CKelvaneView& view = frame.View();
    PresentationTree& tree = view.Tree();
    shell.AddContent(QStringLiteral("main - pic.gif"));
    // A region record with a name that is no id, and its node under the Header.
    frame.Document().Regions().AddRegion(CSmilRegion("1st", "", 0, 0, 10, 10, kNoColor, -1));
    const NodeId regionNode = tree.AppendChild(GetHeaderNode(tree), {NodeKind::Region, 0, "1st"});
    dock.Refresh();
    QTRY_COMPARE(Listed(dock.Model()),
                 (QStringList{"6:unknown-region", "r0:invalid-region-id", "r0:unused-region"}));
    QCOMPARE(dock.Model().index(0).data(ProblemListModel::kPlaceRole).toString(),
             QStringLiteral("Body \u203A Sequence \u203A main - pic.gif"));
    QVERIFY(dock.Model()
                .index(0)
                .data(Qt::DisplayRole)
                .toString()
                .contains(QStringLiteral("region 'main'")));
    QVERIFY(!dock.Model().index(0).data(Qt::DecorationRole).isNull());

    frame.OnCommand(ID_VIEW_PROBLEMS);
    QListView& list = dock.List();
    QVERIFY(list.isVisible());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualRect(dock.Model().index(0)).center());
    const NodeId clip = tree.Child(tree.Child(GetBodyNode(tree), 0), 0);
    QCOMPARE(view.SelectedNode(), clip);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualRect(dock.Model().index(1)).center());
    QCOMPARE(view.SelectedNode(), regionNode);
}

void TestProblemsTimeline::missingMediaFoundOffTheUiThread() {
    ShellFixture shell;
    shell.StartNew();
    CMainFrame& frame = shell.Frame();
    ProblemsDock& dock = frame.Problems();
    QAbstractItemModelTester tester(&dock.Model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The document's folder holds the one file that is there.
    QFile present(shell.Path(QStringLiteral("here.gif")));
    QVERIFY(present.open(QIODevice::WriteOnly));
    present.close();
    shell.AddContent(QStringLiteral("here.gif"));
    shell.AddContent(QStringLiteral("gone.gif"));
    // Media files are looked for when the document is saved (and opened, and on request),
    // not after every edit.
    QTRY_COMPARE(Listed(dock.Model()), QStringList());
    QVERIFY(shell.SaveTo(shell.Path(QStringLiteral("show.sms"))));
    QTRY_VERIFY(!dock.MediaCheckPending());
    QTRY_COMPARE(Listed(dock.Model()), QStringList{"7:missing-media"});
    QCOMPARE(dock.Model().ProblemAt(0)->path, shell.Path(QStringLiteral("gone.gif")).toStdString());

    // The file arrives; the list changes only when asked to look again.
    QFile arrived(shell.Path(QStringLiteral("gone.gif")));
    QVERIFY(arrived.open(QIODevice::WriteOnly));
    arrived.close();
    QTest::qWait(50);
    QCOMPARE(Listed(dock.Model()), QStringList{"7:missing-media"});
    auto* button = dock.findChild<QPushButton*>(QStringLiteral("CheckMediaButton"));
    QVERIFY(button);
    button->click();
    QTRY_COMPARE(Listed(dock.Model()), QStringList());
}

void TestProblemsTimeline::timelineFollowsTheTree() {
    ShellFixture shell;
    shell.StartNew();
    CMainFrame& frame = shell.Frame();
    TimelineDock& dock = frame.Timeline();
    QAbstractItemModelTester tester(&dock.Model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    frame.resize(1000, 700);
    frame.OnCommand(ID_VIEW_TIMELINE);
    QVERIFY(dock.isVisible());
    QTRY_COMPARE(PaneText(frame, "LengthPane"), QStringLiteral("Length 0:00.0"));
    // Sequence (4) with an image of 5 s (5), then a video without clip-end (6).
    shell.AddContent();
    CKelvaneView& view = frame.View();
    PresentationTree& tree = view.Tree();
    const NodeId body = GetBodyNode(tree);
    const NodeId seq = tree.Child(body, 0);
    const NodeId image = tree.Child(seq, 0);
    const NodeId video = tree.AppendChild(seq, {NodeKind::RealMedia, 0, "v.rm"});
    view.ExpandAll();
    QTRY_COMPARE(PaneText(frame, "LengthPane"), QStringLiteral("Length unknown"));
    QCOMPARE(dock.Model().rowCount(), 4); // Body, Sequence, image, video
    QCOMPARE(dock.Model().index(2, 1).data().toString(), QStringLiteral("0.0"));
    QCOMPARE(dock.Model().index(2, 2).data().toString(), QStringLiteral("5.0"));
    QCOMPARE(dock.Model().index(3, 2).data().toString(), QStringLiteral("?"));
    QCOMPARE(dock.Model().index(3, 2).data(Qt::UserRole).toLongLong(), qlonglong{-1});

    // A clip-end makes the length known.
    SetClipEnd(tree, video, 2500);
    QTRY_COMPARE(PaneText(frame, "LengthPane"), QStringLiteral("Length 0:07.5"));

    // Bars stand where the tree shows the rows, and a click on one selects its node.
    TimelineCanvas& canvas = dock.Canvas();
    QTRY_VERIFY(!canvas.BarRect(image).isEmpty());
    const QRect imageBar = canvas.BarRect(image);
    const QRect videoBar = canvas.BarRect(video);
    QCOMPARE(videoBar.left(), imageBar.right() + 1);
    QCOMPARE(videoBar.top() - imageBar.top(),
             view.visualRect(view.Model().IndexOf(video)).top() -
                 view.visualRect(view.Model().IndexOf(image)).top());
    QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, imageBar.center());
    QCOMPARE(view.SelectedNode(), image);
    QCOMPARE(canvas.NodeAt(QPoint(imageBar.center().x(), videoBar.center().y())), kNoNode);

    // Zooming widens the bars; collapsing the Sequence hides its rows.
    const double before = imageBar.width();
    canvas.ZoomIn();
    QVERIFY(canvas.BarRect(image).width() > before);
    view.collapse(view.Model().IndexOf(seq));
    QTRY_VERIFY(canvas.BarRect(image).isEmpty());
    QVERIFY(!canvas.BarRect(seq).isEmpty());
}

void TestProblemsTimeline::docksToggleFromTheViewMenu() {
    ShellFixture shell;
    shell.StartNew();
    CMainFrame& frame = shell.Frame();
    // Hidden at first; the menu items show and hide them and carry their check marks.
    QVERIFY(frame.Problems().isHidden());
    QVERIFY(frame.Timeline().isHidden());
    QAction* problems = frame.Commands().Action(ID_VIEW_PROBLEMS);
    QAction* timeline = frame.Commands().Action(ID_VIEW_TIMELINE);
    frame.UpdateCommands();
    QVERIFY(!problems->isChecked());
    problems->trigger();
    QVERIFY(!frame.Problems().isHidden());
    timeline->trigger();
    QVERIFY(!frame.Timeline().isHidden());
    frame.UpdateCommands();
    QVERIFY(problems->isChecked());
    QVERIFY(timeline->isChecked());
    problems->trigger();
    QVERIFY(frame.Problems().isHidden());
    frame.UpdateCommands();
    QVERIFY(!problems->isChecked());
}

QTEST_MAIN(TestProblemsTimeline)
#include "tst_problems_timeline.moc"
