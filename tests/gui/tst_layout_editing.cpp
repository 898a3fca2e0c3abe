// Editing on the layout canvas: dragging regions and their handles, the arrow keys, the
// player's corner with the clipping question, double-click, and the canvas in step after
// undo, dialog edits and a load. Every edit is one undo step.
#include <QAbstractButton>
#include <QDialog>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>

#include "app/main_frame.h"
#include "model/labels.h"
#include "support/modal.h"
#include "support/shell_fixture.h"
#include "view/kelvane_view.h"
#include "view/layout_canvas.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {

// Player 400 x 300; "main" at 50, 40, 100 x 80; "side" at 300, 0, 100 x 300 above it.
const char* kJson = R"({
  "player": { "width": 400, "height": 300, "color": 0 },
  "regions": [
    { "name": "main", "left": 50, "top": 40, "width": 100, "height": 80, "color": 255 },
    { "name": "side", "left": 300, "top": 0, "width": 100, "height": 300, "zIndex": 1 }
  ],
  "tree": [
    { "level": 0, "kind": 0, "label": "Script" },
    { "level": 1, "kind": 1, "label": "Header" },
    { "level": 2, "kind": 3, "label": "Root Layout" },
    { "level": 2, "kind": 4, "label": "main" },
    { "level": 2, "kind": 4, "label": "side" },
    { "level": 1, "kind": 2, "label": "Body" }
  ]
})";

// Holds a region's four numbers as one value, so a failed comparison prints the whole rectangle
// instead of one field.
struct Geometry {
    uint32_t left, top, width, height;
};

// Copies the numbers out, so a Geometry taken before an edit keeps the old values afterwards.
Geometry Of(const CSmilRegion& r) {
    return {r.left, r.top, r.width, r.height};
}

bool operator==(const Geometry& a, const Geometry& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

// QCOMPARE finds this overload by the argument's type and prints its result on failure, "main" for
// instance as "50,40 100x80". QTest::toString allocates the text and QTest frees it.
char* toString(const Geometry& g) {
    return QTest::toString(
        QStringLiteral("%1,%2 %3x%4").arg(g.left).arg(g.top).arg(g.width).arg(g.height));
}

// A main window holding the fixture document, with the canvas wide and at 100 %.
class Editing {
  public:
    // Builds the document through the command line tool, opens it in the window, and only then
    // sizes the dock and sets the zoom. A failure is just recorded in loaded_, because a QVERIFY
    // here would leave the constructor and not the test.
    Editing() {
        shell_.StartNew();
        CMainFrame& frame = shell_.Frame();
        frame.resize(1300, 800);
        const QString sms = shell_.Path(QStringLiteral("layout.sms"));
        const QString json = sms + QStringLiteral(".json");
        QFile f(json);
        if (f.open(QIODevice::WriteOnly))
            f.write(kJson);
        // Closing flushes the text to disk, which must happen before the other process reads it.
        f.close();
        QProcess p;
        p.start(QStringLiteral(KELVANE_CLI_PATH), {QStringLiteral("build"), json, sms});
        p.waitForFinished(30000);
        loaded_ = p.exitCode() == 0 && frame.OpenDocumentFile(sms);
        frame.resizeDocks({&Dock()}, {800}, Qt::Horizontal);
        // Runs the event loop so the new dock width reaches the viewport before the view is zoomed
        // and centred.
        QTest::qWait(50);
        // At actual size one scene unit is one viewport pixel, so a drag of 30 pixels is a move of
        // 30 in region values.
        Dock().View().ZoomToActualSize();
        // The middle of the 400 x 300 player.
        Dock().View().centerOn(QPointF(200, 150));
    }
    // Each test checks this first; the coordinates used later make sense only with both regions on
    // the canvas.
    bool Loaded() const { return loaded_ && Dock().Scene().RegionCount() == 2; }
    ShellFixture& Shell() { return shell_; }
    LayoutDock& Dock() const { return shell_.Frame().Layout(); }
    LayoutView& View() const { return Dock().View(); }
    QWidget* Viewport() const { return View().viewport(); }
    // Converts player coordinates to viewport pixels under the current scroll and zoom, so the
    // point should be taken right before it is used.
    QPoint At(qreal x, qreal y) const { return View().mapFromScene(QPointF(x, y)); }
    const CKelvaneDoc& Doc() const { return shell_.Frame().Document(); }
    Geometry Region(size_t i) const { return Of(Doc().Regions().At(i)); }
    // The stack's count includes undone commands that can still be redone, so an undo alone does
    // not lower it.
    int Steps() const { return Dock().UndoStack().count(); }

    // Presses at from, moves in two steps (past the drag distance) and releases at to.
    void Drag(QPoint from, QPoint to) {
        QTest::mousePress(Viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(Viewport(), from + (to - from) / 2);
        QTest::mouseMove(Viewport(), to);
        QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, to);
    }

  private:
    // Mutable because the const accessors hand out the frame, dock and view for editing.
    mutable ShellFixture shell_;
    bool loaded_ = false;
};

} // namespace

// Lets Geometry travel in a QVariant, as the data table's "expected" column needs. The macro has
// to stand at global scope, outside the namespace above.
Q_DECLARE_METATYPE(Geometry)

class TestLayoutEditing : public QObject {
    Q_OBJECT
  private slots:
    void dragMovesARegionAsOneUndoStep();
    void dragIsClampedAtThePlayersEdges();
    void handlesResizeWithinTheBounds_data();
    void handlesResizeWithinTheBounds();
    void arrowKeysNudgeAndARunIsOneStep();
    void playerCornerAsksBeforeClipping();
    void doubleClickOpensTheRegionDialogAndTheCanvasFollows();
    void changesShareTheDocumentsHistory();
};

void TestLayoutEditing::dragMovesARegionAsOneUndoStep() {
    Editing e;
    QVERIFY(e.Loaded());
    // The pointer travels 30 right and 20 down, so 50, 40 becomes 80, 60 while the size stays.
    e.Drag(e.At(100, 80), e.At(130, 100));
    QCOMPARE(e.Region(0), (Geometry{80, 60, 100, 80}));
    QCOMPARE(e.Steps(), 1);
    QVERIFY(e.Doc().IsModified());
    // The canvas shows the document's values, and the tree selected the region moved.
    QCOMPARE(e.Dock().Scene().Item(0)->BoxRect(), QRectF(80, 60, 100, 80));
    QCOMPARE(e.Shell().Frame().View().Tree().Label(e.Shell().Frame().View().SelectedNode()),
             std::string("main"));
    e.Dock().Undo();
    QCOMPARE(e.Region(0), (Geometry{50, 40, 100, 80}));
    QCOMPARE(e.Dock().Scene().Item(0)->BoxRect(), QRectF(50, 40, 100, 80));
    e.Dock().Redo();
    QCOMPARE(e.Region(0), (Geometry{80, 60, 100, 80}));
    // A click without movement changes nothing.
    QTest::mouseClick(e.Viewport(), Qt::LeftButton, {}, e.At(100, 100));
    // The click at 100, 100 hits the moved region, which spans 80 to 180 and 60 to 140, so the
    // count would show a move command of zero length.
    QCOMPARE(e.Steps(), 1);
}

void TestLayoutEditing::dragIsClampedAtThePlayersEdges() {
    Editing e;
    QVERIFY(e.Loaded());
    // Far beyond the bottom-left: the region stops at the edges, never wraps.
    e.Drag(e.At(100, 80), e.At(-500, 900));
    // The move asks for 600 left and 820 down. Left stops at 0, and top at 300 - 80 = 220, where
    // the region's lower edge meets the player's.
    QCOMPARE(e.Region(0), (Geometry{0, 220, 100, 80}));
    // "side" fills the right edge; moving it right leaves it where it is, and no step is kept.
    const int steps = e.Steps();
    e.Drag(e.At(350, 150), e.At(390, 150));
    QCOMPARE(e.Region(1), (Geometry{300, 0, 100, 300}));
    QCOMPARE(e.Steps(), steps);
}

// Each row grabs a point on the border of "main", whose right edge is at 150 and bottom at 120.
// The edges not grabbed must stay, so moving the left or top edge changes position and size
// together.
void TestLayoutEditing::handlesResizeWithinTheBounds_data() {
    QTest::addColumn<QPointF>("grab");
    QTest::addColumn<QPointF>("release");
    QTest::addColumn<Geometry>("expected");
    QTest::newRow("bottom-right corner out")
        << QPointF(150, 120) << QPointF(200, 150) << Geometry{50, 40, 150, 110};
    // The far edges stop at the player's: 400 - 50 = 350 wide and 300 - 40 = 260 high.
    QTest::newRow("bottom-right beyond the player")
        << QPointF(150, 120) << QPointF(700, 700) << Geometry{50, 40, 350, 260};
    // The right edge stays at 150, so the smallest width of 10 puts the left edge at 140.
    QTest::newRow("left edge inward stops 10 short")
        << QPointF(50, 80) << QPointF(400, 80) << Geometry{140, 40, 10, 80};
    // The bottom stays at 120, so a top held at 0 gives a height of 120.
    QTest::newRow("top edge up beyond 0")
        << QPointF(100, 40) << QPointF(100, -50) << Geometry{50, 0, 100, 120};
    // Both opposite edges stay: 150 - 20 = 130 wide, 120 - 30 = 90 high.
    QTest::newRow("top-left corner")
        << QPointF(50, 40) << QPointF(20, 30) << Geometry{20, 30, 130, 90};
}

void TestLayoutEditing::handlesResizeWithinTheBounds() {
    QFETCH(QPointF, grab);
    QFETCH(QPointF, release);
    QFETCH(Geometry, expected);
    Editing e;
    QVERIFY(e.Loaded());
    QTest::mouseClick(e.Viewport(), Qt::LeftButton, {}, e.At(100, 80)); // select "main"
    QCOMPARE(e.Dock().Scene().SelectedRegion(), 0);
    e.Drag(e.At(grab.x(), grab.y()), e.At(release.x(), release.y()));
    QCOMPARE(e.Region(0), expected);
    // The drag sends two mouse moves, yet the resize must count once and come back with one undo.
    QCOMPARE(e.Steps(), 1);
    e.Dock().Undo();
    QCOMPARE(e.Region(0), (Geometry{50, 40, 100, 80}));
}

void TestLayoutEditing::arrowKeysNudgeAndARunIsOneStep() {
    Editing e;
    QVERIFY(e.Loaded());
    QTest::mouseClick(e.Viewport(), Qt::LeftButton, {}, e.At(100, 80));
    QTest::keyClick(&e.View(), Qt::Key_Right);
    QTest::keyClick(&e.View(), Qt::Key_Right);
    QTest::keyClick(&e.View(), Qt::Key_Right);
    QTest::keyClick(&e.View(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&e.View(), Qt::Key_Left, Qt::ShiftModifier);
    // A plain arrow moves by 1 and Shift by 10: 50 + 3 - 10 = 43 across and 40 + 10 = 50 down.
    // Changing direction or step size does not break the run.
    QCOMPARE(e.Region(0), (Geometry{43, 50, 100, 80}));
    QCOMPARE(e.Steps(), 1);
    // Up beyond the top stops at 0.
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(&e.View(), Qt::Key_Up, Qt::ShiftModifier);
    // Eight steps of 10 ask for 80 where only 50 are left. The value is unsigned, so going below 0
    // would show as a huge number.
    QCOMPARE(e.Region(0).top, 0u);
    QCOMPARE(e.Steps(), 1);
    // Ctrl+Z in the canvas undoes the run, Ctrl+Y brings it back.
    QTest::keyClick(&e.View(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(e.Region(0), (Geometry{50, 40, 100, 80}));
    QTest::keyClick(&e.View(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(e.Region(0), (Geometry{43, 0, 100, 80}));
    e.Dock().Undo();
    QCOMPARE(e.Region(0), (Geometry{50, 40, 100, 80}));
    // After a click the next key starts a new step.
    e.Dock().Redo();
    // The redone region spans 43 to 143 and 0 to 80, so this click lands on it and keeps it
    // selected while ending the run.
    QTest::mouseClick(e.Viewport(), Qt::LeftButton, {}, e.At(100, 30));
    QTest::keyClick(&e.View(), Qt::Key_Right);
    QCOMPARE(e.Steps(), 2);
    QCOMPARE(e.Region(0), (Geometry{44, 0, 100, 80}));
}

void TestLayoutEditing::playerCornerAsksBeforeClipping() {
    Editing e;
    QVERIFY(e.Loaded());
    // Growing asks nothing.
    e.Drag(e.At(400, 300), e.At(450, 320));
    // The corner moves 50 right and 20 down from 400, 300.
    QCOMPARE(e.Doc().Player().width, 450u);
    QCOMPARE(e.Doc().Player().height, 320u);
    QCOMPARE(e.Steps(), 1);
    e.Dock().Undo();
    QCOMPARE(e.Doc().Player().width, 400u);

    // Shrinking below "side": the question, and No keeps everything.
    auto no = AnswerNextModal([](QWidget* m) {
        // Runs while the question is open and the drag's release has not returned, which is why
        // the answer is set up before the drag.
        auto* box = qobject_cast<QMessageBox*>(m);
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("The new dimensions will clip\nat least one of the "
                                             "regions defined.\n\nWould you still like to "
                                             "continue?\n"));
        QCOMPARE(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
        ClickButton(m, QDialogButtonBox::No);
    });
    // "side" ends at 300 + 100 = 400, so a width of 350 cuts it.
    e.Drag(e.At(400, 300), e.At(350, 300));
    QVERIFY(WaitAnswered(no));
    QCOMPARE(e.Doc().Player().width, 400u);
    // The canvas must also drop the dragged size, not only the document.
    QCOMPARE(e.Dock().Scene().Player()->WindowRect(), QRectF(0, 0, 400, 300));

    // Yes: the player shrinks and "side" is clipped, in one step that undo takes back whole.
    auto yes = AnswerNextModal([](QWidget* m) { ClickButton(m, QDialogButtonBox::Yes); });
    e.Drag(e.At(400, 300), e.At(350, 300));
    QVERIFY(WaitAnswered(yes));
    QCOMPARE(e.Doc().Player().width, 350u);
    // The left edge stays and the width becomes 350 - 300 = 50.
    QCOMPARE(e.Region(1), (Geometry{300, 0, 50, 300}));
    QCOMPARE(e.Dock().Scene().Item(1)->BoxRect(), QRectF(300, 0, 50, 300));
    e.Dock().Undo();
    QCOMPARE(e.Doc().Player().width, 400u);
    QCOMPARE(e.Region(1), (Geometry{300, 0, 100, 300}));
    QCOMPARE(e.Dock().Scene().Item(1)->BoxRect(), QRectF(300, 0, 100, 300));
}

void TestLayoutEditing::doubleClickOpensTheRegionDialogAndTheCanvasFollows() {
    Editing e;
    QVERIFY(e.Loaded());
    // Filled by the handler below through a reference, so it is read only after WaitAnswered.
    QString title;
    auto answer = AnswerNextModal([&title](QWidget* m) {
        title = m->windowTitle();
        auto* name = m->findChild<QLineEdit*>(QStringLiteral("nameEdit"));
        if (!name) {
            // Closing the dialog ends its event loop; QFAIL leaves only the handler, and the test
            // would otherwise stay blocked behind the dialog.
            m->close();
            QFAIL("no name field");
        }
        name->setText(QStringLiteral("hero"));
        ClickButton(m, QDialogButtonBox::Ok);
    });
    QTest::mouseDClick(e.Viewport(), Qt::LeftButton, {}, e.At(100, 80));
    QVERIFY(WaitAnswered(answer));
    QCOMPARE(title, QStringLiteral("Insert Region"));
    QCOMPARE(e.Doc().Regions().At(0).name, std::string("hero"));
    // Polls, because the canvas may pick up a dialog edit only once events are processed.
    QTRY_COMPARE(e.Dock().Scene().Item(0)->Region().name, std::string("hero"));
    QCOMPARE(e.Dock().Scene().Item(0)->FittedLabel(100), QStringLiteral("hero"));
}

void TestLayoutEditing::changesShareTheDocumentsHistory() {
    Editing e;
    QVERIFY(e.Loaded());
    QVERIFY(!e.Doc().IsModified());
    e.Drag(e.At(100, 80), e.At(110, 80));
    QCOMPARE(e.Steps(), 1);
    QVERIFY(e.Doc().IsModified());
    // The region dialog's edit goes on the same stack, after the drag.
    auto answer = AnswerNextModal([](QWidget* m) {
        if (auto* name = m->findChild<QLineEdit*>(QStringLiteral("nameEdit")))
            name->setText(QStringLiteral("hero"));
        ClickButton(m, QDialogButtonBox::Ok);
    });
    // After the drag "main" spans 60 to 160, so the same point still hits it.
    QTest::mouseDClick(e.Viewport(), Qt::LeftButton, {}, e.At(100, 80));
    QVERIFY(WaitAnswered(answer));
    QCOMPARE(e.Steps(), 2);
    QTRY_COMPARE(e.Dock().Scene().Item(0)->Region().name, std::string("hero"));
    // Undo takes them back in order, and the canvas follows each.
    e.Dock().Undo();
    QCOMPARE(e.Doc().Regions().At(0).name, std::string("main"));
    QCOMPARE(e.Dock().Scene().Item(0)->Region().name, std::string("main"));
    // Only the rename is undone here; the drag's 50 + 10 = 60 remains.
    QCOMPARE(e.Region(0), (Geometry{60, 40, 100, 80}));
    e.Dock().Undo();
    QCOMPARE(e.Region(0), (Geometry{50, 40, 100, 80}));
    QCOMPARE(e.Dock().Scene().Item(0)->BoxRect(), QRectF(50, 40, 100, 80));
    // Back where it was saved: not modified.
    QVERIFY(!e.Doc().IsModified());
    // A load starts afresh, and the canvas shows the loaded document.
    e.Dock().Redo();
    // The redone drag puts left at 60 in memory and in saved.sms, while layout.sms still holds 50.
    // The last comparison can therefore pass only if the canvas shows the file just loaded.
    QVERIFY(e.Shell().SaveTo(e.Shell().Path(QStringLiteral("saved.sms"))));
    QVERIFY(e.Shell().Frame().OpenDocumentFile(e.Shell().Path(QStringLiteral("layout.sms"))));
    QCOMPARE(e.Steps(), 0);
    QTRY_COMPARE(e.Dock().Scene().Item(0)->BoxRect(), QRectF(50, 40, 100, 80));
}

// Creates the QApplication the widgets need and runs every private slot. The .moc include follows
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestLayoutEditing)
#include "tst_layout_editing.moc"
