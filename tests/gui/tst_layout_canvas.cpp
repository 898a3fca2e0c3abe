// The layout canvas: the scene's geometry, stacking and labels, the selection shared with the
// tree, following loads and changes, zoom, the grid settings, the dock in the main window and
// the exported pictures.
#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/main_frame.h"
#include "model/labels.h"
#include "paint/layout_paint.h"
#include "support/modal.h"
#include "support/shell_fixture.h"
#include "view/kelvane_view.h"
#include "view/layout_canvas.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {

// A colour value with a bit set above the low 24 that hold the colour itself. The tests use it for
// a player or region that has no colour, and such a region is left unfilled: what lies under it
// stays visible.
constexpr uint32_t kNone = 0x80000000u;

// A document built by kelvane-cli from JSON text.
bool BuildDocument(const QString& json, const QString& sms) {
    // The JSON text goes beside the target: for "demo.sms" it is written to "demo.sms.json". False
    // comes back when that file can't be opened, or when the tool doesn't start, runs past 30
    // seconds or ends with a code other than 0.
    const QString jsonPath = sms + QStringLiteral(".json");
    QFile f(jsonPath);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(json.toUtf8());
    // Closing flushes the buffered text to disk. Without it the process started next could read an
    // empty or partial file.
    f.close();
    QProcess p;
    p.start(QStringLiteral(KELVANE_CLI_PATH), {QStringLiteral("build"), jsonPath, sms});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

// Three regions over a 320 x 240 player and clips that play in them.
const char* kDemoJson = R"({
  "player": { "width": 320, "height": 240, "color": 4194304 },
  "regions": [
    { "name": "title", "fit": "fill", "left": 0, "top": 0, "width": 320, "height": 60,
      "color": 16777215, "zIndex": 1 },
    { "name": "video", "fit": "meet", "left": 20, "top": 70, "width": 200, "height": 150 },
    { "name": "caption", "left": 0, "top": 200, "width": 320, "height": 40,
      "color": 2105376, "zIndex": 2 }
  ],
  "tree": [
    { "level": 0, "kind": 0, "label": "Script" },
    { "level": 1, "kind": 1, "label": "Header" },
    { "level": 2, "kind": 3, "label": "Root Layout" },
    { "level": 2, "kind": 4, "label": "title : fill" },
    { "level": 2, "kind": 4, "label": "video : meet" },
    { "level": 2, "kind": 4, "label": "caption" },
    { "level": 1, "kind": 2, "label": "Body" },
    { "level": 2, "kind": 5, "label": "Sequence" },
    { "level": 3, "kind": 14, "label": "video - pic.gif", "data": 5000 },
    { "level": 3, "kind": 12, "label": "music.ra" }
  ]
})";

// The callback can't stop the walk, so later matches are ignored by testing found: with two equal
// labels the one visited first wins. A label that isn't in the tree gives kNoNode.
NodeId FindNode(const PresentationTree& tree, const std::string& label) {
    NodeId found = kNoNode;
    tree.ForEachInSubtree(tree.Root(), [&](NodeId n, uint32_t) {
        if (found == kNoNode && tree.Label(n) == label)
            found = n;
    });
    return found;
}

// Takes left, top, width, height in that order. PlayerAttributes, used beside it in these tests,
// takes the height before the width, so the two are easy to mix up.
CSmilRegion Region(const char* name, uint32_t l, uint32_t t, uint32_t w, uint32_t h, uint32_t color,
                   int32_t z) {
    return CSmilRegion(name, "", l, t, w, h, color, z);
}

} // namespace

// QTest stores data columns by meta-type, so both vector types are declared here, at global scope
// and ahead of the addColumn and QFETCH calls that use them.
Q_DECLARE_METATYPE(std::vector<kelvane::CSmilRegion>)
Q_DECLARE_METATYPE(std::vector<size_t>)

class TestLayoutCanvas : public QObject {
    Q_OBJECT
  private slots:
    // QTest pairs this slot with sceneStacking by the _data suffix and runs that test once per
    // row. The tests build their own document or shell, so none relies on what an earlier one left
    // behind.
    void sceneStacking_data();
    void sceneStacking();
    void sceneItemsSitAtTheRegionsAndShowTheirValues();
    void labelsAreElidedToTheBox();
    void syncChangesOnlyTheItemsThatDiffer();
    void finerNoticesKeepIndexesInStep();
    void dockIsInTheMainWindowAndFollowsALoad();
    void selectionIsSharedWithTheTree();
    void statusLineShowsPointerAndGeometry();
    void zoomFitHundredWheelAndKeys();
    void gridSettingsAreKept();
    void exportWritesPngAndSvg();
    void exportAsksForFileAndScale();
    void exportRefusesAPlayerWithoutSize();
};

// --- The scene ------------------------------------------------------------------------------

void TestLayoutCanvas::sceneStacking_data() {
    // Column names and types must match the QFETCH lines in sceneStacking. A mismatch shows up
    // when the test runs, not when it is compiled.
    QTest::addColumn<std::vector<CSmilRegion>>("regions");
    QTest::addColumn<std::vector<size_t>>("bottomToTop");
    QTest::newRow("list order when no z-index")
        << std::vector<CSmilRegion>{Region("a", 0, 0, 10, 10, 1, -1),
                                    Region("b", 0, 0, 10, 10, 2, -1),
                                    Region("c", 0, 0, 10, 10, 3, -1)}
        << std::vector<size_t>{0, 1, 2};
    // The expected numbers are positions in the region list, lowest item first. Here b has 1, c
    // has 3 and a has 5, which gives 1, 2, 0.
    QTest::newRow("higher z-index above")
        << std::vector<CSmilRegion>{Region("a", 0, 0, 10, 10, 1, 5),
                                    Region("b", 0, 0, 10, 10, 2, 1),
                                    Region("c", 0, 0, 10, 10, 3, 3)}
        << std::vector<size_t>{1, 2, 0};
    // The stacking values count as 0, 0, 1, 0, so a, b and d keep their list order and c goes on
    // top: 0, 1, 3, 2. If -1 were sorted as a plain number, b would drop below a.
    QTest::newRow("-1 stacks as 0, equal ones by list order")
        << std::vector<CSmilRegion>{Region("a", 0, 0, 10, 10, 1, 0),
                                    Region("b", 0, 0, 10, 10, 2, -1),
                                    Region("c", 0, 0, 10, 10, 3, 1),
                                    Region("d", 0, 0, 10, 10, 4, 0)}
        << std::vector<size_t>{0, 1, 3, 2};
}

void TestLayoutCanvas::sceneStacking() {
    QFETCH(std::vector<CSmilRegion>, regions);
    QFETCH(std::vector<size_t>, bottomToTop);
    CKelvaneDoc doc;
    doc.SetPlayer(PlayerAttributes{40, 40, kNone});
    for (const CSmilRegion& r : regions)
        doc.Regions().AddRegion(r);
    // The scene is given the document once and later reads changes from it, so the document has to
    // outlive it. Declaring doc first ensures that, as locals are destroyed in reverse order.
    LayoutScene scene(doc);
    QCOMPARE(scene.ItemStackingOrder(), bottomToTop);
    // The free StackingOrder function must agree with the order of the scene's items, or the
    // canvas and a caller of that function would disagree on which region is on top.
    QCOMPARE(std::vector<size_t>(StackingOrder(doc.Regions())), bottomToTop);
    // The point all of them cover belongs to the top one.
    QCOMPARE(scene.RegionIndexAt(QPointF(5, 5)), int(bottomToTop.back()));
}

void TestLayoutCanvas::sceneItemsSitAtTheRegionsAndShowTheirValues() {
    CKelvaneDoc doc;
    // Height comes first: 240 high and 320 wide, which is why the window rectangle below is 320 by
    // 240.
    doc.SetPlayer(PlayerAttributes{240, 320, 0x00123456});
    doc.Regions().AddRegion(CSmilRegion("main", "meet", 10, 20, 100, 50, 0x000000FF, 2));
    doc.Regions().AddRegion(Region("side", 200, 0, 120, 240, kNone, -1));
    LayoutScene scene(doc);
    QCOMPARE(scene.RegionCount(), size_t(2));
    QCOMPARE(scene.Player()->WindowRect(), QRectF(0, 0, 320, 240));
    QCOMPARE(scene.Item(0)->BoxRect(), QRectF(10, 20, 100, 50));
    QCOMPARE(scene.Item(1)->BoxRect(), QRectF(200, 0, 120, 240));
    // At 400 wide nothing is cut, so this shows the full label: the name and the fit joined by " :
    // ".
    QCOMPARE(scene.Item(0)->FittedLabel(400), QStringLiteral("main : meet"));
    QCOMPARE(scene.RegionIndexAt(QPointF(50, 40)), 0);
    QCOMPARE(scene.RegionIndexAt(QPointF(250, 100)), 1);
    // The point (150, 200) is below "main", which ends at y 70, and left of "side", which starts
    // at x 200. No region there is reported as -1, not as an index.
    QCOMPARE(scene.RegionIndexAt(QPointF(150, 200)), -1);
    // The scene shows colours as the pictures do: the region's fill from its low 24 bits.
    QImage image(320, 240, QImage::Format_RGB32);
    // A colour that neither the player nor a region uses, so a spot the scene failed to paint
    // can't pass for a right one.
    image.fill(Qt::magenta);
    QPainter p(&image);
    // Source and target are the same rectangle, so one scene unit is one pixel and the points read
    // below are plain player coordinates. Without a source rectangle, render would take the
    // scene's whole rectangle and could scale it.
    scene.render(&p, QRectF(0, 0, 320, 240), QRectF(0, 0, 320, 240));
    p.end();
    // The lowest byte is red: 0x000000FF gives #ff0000, and the player's 0x00123456 has red 56,
    // green 34 and blue 12, hence #563412. The point (60, 45) is the middle of "main".
    QCOMPARE(QColor(image.pixel(60, 45)).name(), QStringLiteral("#ff0000"));
    QCOMPARE(QColor(image.pixel(150, 200)).name(), QStringLiteral("#563412"));
    // The region without colour is not filled: the player shows through it.
    QCOMPARE(QColor(image.pixel(260, 120)).name(), QStringLiteral("#563412"));
}

void TestLayoutCanvas::labelsAreElidedToTheBox() {
    CKelvaneDoc doc;
    doc.SetPlayer(PlayerAttributes{100, 400, kNone});
    doc.Regions().AddRegion(
        CSmilRegion("a rather long region name", "fill", 0, 0, 400, 100, kNone, -1));
    LayoutScene scene(doc);
    RegionItem* item = scene.Item(0);
    const QString full = QStringLiteral("a rather long region name : fill");
    QCOMPARE(item->FittedLabel(1000), full);
    // How many letters fit in 80 depends on the font, so the checks test the form of the result
    // and not its exact text: it ends in the ellipsis, and what precedes that is the start of the
    // full label.
    const QString cut = item->FittedLabel(80);
    QVERIFY(!cut.isEmpty());
    QVERIFY(cut.endsWith(QChar(0x2026)));
    QVERIFY(full.startsWith(cut.chopped(1)));
    // Too narrow even for a shortened label: the result is empty, not a lone ellipsis.
    QCOMPARE(item->FittedLabel(3), QString());
}

void TestLayoutCanvas::syncChangesOnlyTheItemsThatDiffer() {
    CKelvaneDoc doc;
    doc.SetPlayer(PlayerAttributes{100, 100, kNone});
    // The five regions share the name "r" and differ in their left edge, 0 to 40. Items therefore
    // have to be matched by position, as a name would not tell them apart.
    for (int i = 0; i < 5; ++i)
        doc.Regions().AddRegion(Region("r", uint32_t(i * 10), 0, 10, 10, 0xFF, -1));
    LayoutScene scene(doc);
    std::vector<RegionItem*> before;
    for (size_t i = 0; i < scene.RegionCount(); ++i)
        before.push_back(scene.Item(i));
    // Sync returns whether it changed anything. The scene has just been built from this document,
    // so there is nothing to do.
    QVERIFY(!scene.Sync());

    // These writes go straight into the document and the scene isn't told. It catches up when Sync
    // compares the two.
    doc.Regions().At(2).left = 55;
    doc.Regions().At(2).zIndex = 4;
    QVERIFY(scene.Sync());
    for (size_t i = 0; i < 5; ++i)
        QCOMPARE(scene.Item(i), before[i]); // the same items, none made anew
    QCOMPARE(scene.Item(2)->BoxRect(), QRectF(55, 0, 10, 10));
    // With z-index 4 against -1 for the others, which counts as 0, region 2 moves to the top.
    QCOMPARE(scene.ItemStackingOrder().back(), size_t(2));

    doc.Regions().AddRegion(Region("new", 0, 50, 10, 10, 0xFF00, -1));
    QVERIFY(scene.Sync());
    QCOMPARE(scene.RegionCount(), size_t(6));
    QCOMPARE(scene.Item(0), before[0]);
    // The higher index goes first, so that 4 still means the same region in the second call. A
    // single Sync then has to drop both items, from six to four.
    doc.Regions().RemoveRegionAt(5);
    doc.Regions().RemoveRegionAt(4);
    QVERIFY(scene.Sync());
    QCOMPARE(scene.RegionCount(), size_t(4));

    // Sync covers the player too, not just the regions: 60 high and 80 wide becomes a window of 80
    // by 60.
    doc.SetPlayer(PlayerAttributes{60, 80, 0xFF});
    QVERIFY(scene.Sync());
    QCOMPARE(scene.Player()->WindowRect(), QRectF(0, 0, 80, 60));
}

// RegionInserted, RegionRemoved and RegionChanged each report one change by its index. They are
// called after the document has changed, since the scene then reads the new state from it.
void TestLayoutCanvas::finerNoticesKeepIndexesInStep() {
    CKelvaneDoc doc;
    doc.SetPlayer(PlayerAttributes{100, 100, kNone});
    doc.Regions().AddRegion(Region("a", 0, 0, 10, 10, 1, -1));
    doc.Regions().AddRegion(Region("c", 20, 0, 10, 10, 3, -1));
    LayoutScene scene(doc);
    // Index 1 is "c" at this point. The highlight has to stay with that region as its index moves,
    // to 2 after the insertion and back to 1 after the removal.
    scene.HighlightRegion(1);
    // "b" goes in between, as an undone removal puts a region back at its place.
    std::vector<CSmilRegion> all = doc.Regions().All();
    all.insert(all.begin() + 1, Region("b", 10, 0, 10, 10, 2, -1));
    // The list is emptied and refilled from the copy taken above. The scene hears nothing of these
    // steps, just the net result: one more region at index 1.
    doc.Regions().RemoveAllRegions();
    for (const CSmilRegion& r : all)
        doc.Regions().AddRegion(r);
    scene.RegionInserted(1);
    QCOMPARE(scene.RegionCount(), size_t(3));
    QCOMPARE(scene.Item(1)->Region().name, std::string("b"));
    QCOMPARE(scene.HighlightedRegion(), 2);
    QVERIFY(scene.Item(2)->Highlighted());
    QCOMPARE(scene.ItemStackingOrder(), (std::vector<size_t>{0, 1, 2}));
    doc.Regions().RemoveRegionAt(0);
    scene.RegionRemoved(0);
    QCOMPARE(scene.Item(0)->Region().name, std::string("b"));
    QCOMPARE(scene.HighlightedRegion(), 1);
    doc.Regions().At(0).width = 30;
    scene.RegionChanged(0);
    QCOMPARE(scene.Item(0)->BoxRect(), QRectF(10, 0, 30, 10));
    QVERIFY(!scene.Sync()); // in step
}

// --- The dock -----------------------------------------------------------------------------

void TestLayoutCanvas::dockIsInTheMainWindowAndFollowsALoad() {
    ShellFixture shell;
    shell.StartNew();
    CMainFrame& frame = shell.Frame();
    auto* dock = frame.findChild<LayoutDock*>(QStringLiteral("LayoutDock"));
    QVERIFY(dock);
    QCOMPARE(dock->windowTitle(), QStringLiteral("Layout"));
    QVERIFY(dock->isVisible());
    QCOMPARE(frame.dockWidgetArea(dock), Qt::RightDockWidgetArea);
    QCOMPARE(dock->Scene().RegionCount(), size_t(0));

    const QString sms = shell.Path(QStringLiteral("demo.sms"));
    QVERIFY(BuildDocument(QString::fromUtf8(kDemoJson), sms));
    QVERIFY(frame.OpenDocumentFile(sms));
    // QTRY_COMPARE keeps the event loop running until the count is right, so the test doesn't need
    // the dock to be up to date the moment OpenDocumentFile returns.
    QTRY_COMPARE(dock->Scene().RegionCount(), size_t(3));
    QCOMPARE(dock->Scene().Player()->WindowRect(), QRectF(0, 0, 320, 240));
    QCOMPARE(dock->Scene().Item(1)->BoxRect(), QRectF(20, 70, 200, 150));

    // View > Layout hides and shows it; its checked state follows.
    QAction* toggle = frame.Commands().Action(ID_VIEW_LAYOUT);
    QVERIFY(toggle && toggle->isCheckable());
    QVERIFY(toggle->isChecked());
    frame.OnCommand(ID_VIEW_LAYOUT);
    QVERIFY(dock->isHidden());
    QVERIFY(!toggle->isChecked());
    // Its place is kept with the bar layout.
    shell.Reopen();
    shell.StartNew();
    // After Reopen the dock is looked up again through the current frame. The earlier frame, dock
    // and toggle belong to the previous run and are not used any further.
    auto* again = shell.Frame().findChild<LayoutDock*>(QStringLiteral("LayoutDock"));
    QVERIFY(again && again->isHidden());
    shell.Frame().OnCommand(ID_VIEW_LAYOUT);
    QVERIFY(again->isVisible());
}

void TestLayoutCanvas::selectionIsSharedWithTheTree() {
    ShellFixture shell;
    shell.StartNew();
    CMainFrame& frame = shell.Frame();
    frame.resize(900, 600);
    const QString sms = shell.Path(QStringLiteral("demo.sms"));
    QVERIFY(BuildDocument(QString::fromUtf8(kDemoJson), sms));
    QVERIFY(frame.OpenDocumentFile(sms));
    LayoutDock& dock = frame.Layout();
    QTRY_COMPARE(dock.Scene().RegionCount(), size_t(3));
    CKelvaneView& view = frame.View();
    const PresentationTree& tree = view.Tree();

    // Tree to canvas.
    view.SelectNode(FindNode(tree, "video : meet"));
    QCOMPARE(dock.Scene().SelectedRegion(), 1);
    // The Root Layout node stands for the player window. Selecting it marks the window and clears
    // the region selection, so the two don't hold together.
    view.SelectNode(FindNode(tree, "Root Layout"));
    QVERIFY(dock.Scene().WindowSelected());
    QCOMPARE(dock.Scene().SelectedRegion(), -1);
    // A clip is not a region, so it selects nothing on the canvas. It highlights the region it
    // plays in, here "video" at index 1.
    view.SelectNode(FindNode(tree, "video - pic.gif"));
    QCOMPARE(dock.Scene().SelectedRegion(), -1);
    QVERIFY(!dock.Scene().WindowSelected());
    QCOMPARE(dock.Scene().HighlightedRegion(), 1);
    view.SelectNode(FindNode(tree, "music.ra")); // plays in no region
    QCOMPARE(dock.Scene().HighlightedRegion(), -1);
    view.SelectNode(FindNode(tree, "Body"));
    QCOMPARE(dock.Scene().SelectedRegion(), -1);

    // Canvas to tree: a click on a rectangle selects its node, on the window the Root Layout.
    LayoutView& lv = dock.View();
    QTRY_VERIFY(lv.isVisible());
    // mapFromScene turns player coordinates into viewport pixels at the current zoom, so the click
    // lands right whatever the fit is. The event goes to the viewport because that is the widget
    // which receives a graphics view's mouse input. At (300, 220) there is just "caption", as
    // "video" ends at x 220.
    QTest::mouseClick(lv.viewport(), Qt::LeftButton, {}, lv.mapFromScene(QPointF(300, 220)));
    QCOMPARE(dock.Scene().SelectedRegion(), 2);
    QCOMPARE(tree.Label(view.SelectedNode()), std::string("caption"));
    // This point is right of "video", below "title", which ends at y 60, and above "caption",
    // which starts at y 200. That leaves the window itself.
    QTest::mouseClick(lv.viewport(), Qt::LeftButton, {}, lv.mapFromScene(QPointF(250, 120)));
    QVERIFY(dock.Scene().WindowSelected());
    QCOMPARE(tree.Label(view.SelectedNode()), std::string("Root Layout"));
    QTest::mouseClick(lv.viewport(), Qt::LeftButton, {}, lv.mapFromScene(QPointF(100, 100)));
    QCOMPARE(tree.Label(view.SelectedNode()), std::string("video : meet"));
    QCOMPARE(dock.Scene().SelectedRegion(), 1);
}

void TestLayoutCanvas::statusLineShowsPointerAndGeometry() {
    ShellFixture shell;
    shell.StartNew();
    CMainFrame& frame = shell.Frame();
    const QString sms = shell.Path(QStringLiteral("demo.sms"));
    QVERIFY(BuildDocument(QString::fromUtf8(kDemoJson), sms));
    QVERIFY(frame.OpenDocumentFile(sms));
    LayoutDock& dock = frame.Layout();
    QTRY_COMPARE(dock.Scene().RegionCount(), size_t(3));
    // At 1:1 a widget pixel is one player unit, which keeps the rounding error of the pointer
    // position within the limit of 1 checked below.
    dock.View().ZoomToActualSize();
    frame.View().SelectNode(FindNode(frame.View().Tree(), "video : meet"));
    // Mapping to a widget point rounds to whole pixels. The expected text is therefore built from
    // the point mapped back, rounded down, and not from 40.5 and 30.5.
    const QPoint at = dock.View().mapFromScene(QPointF(40.5, 30.5));
    const QPointF player = dock.View().mapToScene(at);
    const QString expected =
        QStringLiteral("%1, %2").arg(std::floor(player.x())).arg(std::floor(player.y()));
    QVERIFY(std::abs(player.x() - 40.5) <= 1 && std::abs(player.y() - 30.5) <= 1);
    QTest::mouseMove(dock.View().viewport(), at);
    QTRY_VERIFY2(dock.StatusLine().text().startsWith(expected),
                 qPrintable(dock.StatusLine().text()));
    // The pointer is over "title", yet the line describes the selected region, "video": name,
    // left, top, then width × height.
    QVERIFY(dock.StatusLine().text().contains(QStringLiteral("video: 20, 70, 200 \u00d7 150")));
}

void TestLayoutCanvas::zoomFitHundredWheelAndKeys() {
    CKelvaneDoc doc;
    doc.SetPlayer(PlayerAttributes{200, 400, kNone});
    LayoutScene scene(doc);
    LayoutView view(scene);
    view.resize(450, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(view.FitMode());
    // Fit: the whole window and its margin are in view, and it follows the widget's size.
    const qreal fitted = view.ZoomFactor();
    // The width is the tighter side: 450 / 400 is 1.125, while 300 / 200 would allow 1.5. The
    // margin takes a little more, so a factor of 1.2 or above would mean the window no longer
    // fits.
    QVERIFY(fitted > 0.5 && fitted < 1.2);
    QVERIFY(view.viewport()->rect().contains(view.mapFromScene(QPointF(400, 200))));
    view.resize(900, 600);
    // Both sides of the widget have doubled, so the factor should roughly double as well. The test
    // asks for more than 1.5 times, which leaves room for the margin, and waits in case the resize
    // is handled later.
    QTRY_VERIFY(view.ZoomFactor() > fitted * 1.5);
    view.ZoomToActualSize();
    QCOMPARE(view.ZoomFactor(), 1.0);
    QVERIFY(!view.FitMode());
    // Ctrl + wheel zooms in by one step per notch; the wheel alone does not zoom.
    QWheelEvent up(QPointF(100, 100), view.viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                   QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    // An angle of 120 is one notch of a usual wheel. sendEvent delivers at once, so the next line
    // can read the new factor: 1.0 times 1.25. ZoomOut further down undoes exactly that step.
    QApplication::sendEvent(view.viewport(), &up);
    QCOMPARE(view.ZoomFactor(), 1.25);
    QWheelEvent plain(QPointF(100, 100), view.viewport()->mapToGlobal(QPointF(100, 100)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &plain);
    QCOMPARE(view.ZoomFactor(), 1.25);
    view.ZoomOut();
    QCOMPARE(view.ZoomFactor(), 1.0);
    view.ZoomToFit();
    QVERIFY(view.FitMode());
}

void TestLayoutCanvas::gridSettingsAreKept() {
    ShellFixture shell;
    shell.StartNew();
    LayoutDock& dock = shell.Frame().Layout();
    // A spacing of 0 means that the grid is off, which is the state without stored settings.
    QCOMPARE(dock.View().GridSpacing(), 0u);
    // Ctrl + plus and minus zoom while the focus is in the dock.
    shell.Frame().activateWindow();
    // Key input depends on the active window and the focus, and the window system may grant both
    // late. Hence the waits before the keys are sent.
    QVERIFY(QTest::qWaitForWindowActive(&shell.Frame()));
    dock.View().setFocus();
    QTRY_VERIFY(dock.View().hasFocus());
    dock.View().ZoomToActualSize();
    QTest::keyClick(&dock.View(), Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(dock.View().ZoomFactor(), 1.25);
    QTest::keyClick(&dock.View(), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(dock.View().ZoomFactor(), 1.0);
    auto* grid10 = dock.ViewMenu().findChild<QAction*>(QStringLiteral("LayoutGrid10"));
    auto* snap = dock.ViewMenu().findChild<QAction*>(QStringLiteral("LayoutSnap"));
    QVERIFY(grid10 && snap);
    // Snapping needs a grid, so its action is disabled until a spacing is chosen. Triggering a
    // disabled action has no effect, so the order below matters: grid first, then snap.
    QVERIFY(!snap->isEnabled());
    grid10->trigger();
    QVERIFY(snap->isEnabled());
    snap->trigger();
    QCOMPARE(dock.View().GridSpacing(), 10u);
    QVERIFY(dock.View().SnapToGrid());
    // The store is read afresh while the window is still open, so both values must have been saved
    // by now and not just on closing. The default of 0 makes a missing entry fail the checks.
    auto store = shell.Settings().Reopen();
    QCOMPARE(store->GetProfileInt(LayoutDock::kSettingsSection, "Grid", 0), 10);
    QCOMPARE(store->GetProfileInt(LayoutDock::kSettingsSection, "Snap", 0), 1);
    shell.Reopen();
    QCOMPARE(shell.Frame().Layout().View().GridSpacing(), 10u);
    QVERIFY(shell.Frame().Layout().View().SnapToGrid());
    auto* off =
        shell.Frame().Layout().ViewMenu().findChild<QAction*>(QStringLiteral("LayoutGridOff"));
    QVERIFY(off);
    // Switching the grid off also ends snapping, although the snap action itself isn't touched
    // here.
    off->trigger();
    QVERIFY(!shell.Frame().Layout().View().SnapToGrid());
}

// --- Pictures -----------------------------------------------------------------------------

void TestLayoutCanvas::exportWritesPngAndSvg() {
    QTemporaryDir dir;
    CKelvaneDoc doc;
    doc.SetPlayer(PlayerAttributes{30, 40, 0x000000FF});
    doc.Regions().AddRegion(Region("a", 5, 5, 20, 10, 0x00FF0000, -1));
    QString error;
    const QString png = dir.filePath(QStringLiteral("l.png"));
    QVERIFY2(LayoutDock::WriteLayoutPicture(doc, png, 2, error), qPrintable(error));
    const QImage image(png);
    QCOMPARE(image.size(), QSize(80, 60));
    // The file must hold the same picture as a direct rendering at this scale. The loaded image is
    // converted first, since a PNG may load in another pixel format than the rendered one.
    QCOMPARE(image.convertToFormat(QImage::Format_RGB32),
             RenderLayoutImage(doc.Player(), doc.Regions(), 2, false));
    // At scale 2 the pixel (40, 20) is the player point (20, 10), inside the region, whose high
    // byte 0xFF is blue. The pixel (2, 50) is the point (1, 25), outside it, where the player's
    // red shows.
    QCOMPARE(QColor(image.pixel(40, 20)).name(), QStringLiteral("#0000ff"));
    QCOMPARE(QColor(image.pixel(2, 50)).name(), QStringLiteral("#ff0000"));

    const QString svg = dir.filePath(QStringLiteral("l.svg"));
    QVERIFY2(LayoutDock::WriteLayoutPicture(doc, svg, 3, error), qPrintable(error));
    QFile f(svg);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(text.contains("<svg"));
    // At scale 3 the size is 40 × 3 = 120 by 30 × 3 = 90. The closing quote is left out of the
    // searched text so that a unit may follow the number.
    QVERIFY(text.contains("width=\"120"));
    QVERIFY(text.contains("height=\"90"));
    QVERIFY(text.contains("viewBox=\"0 0 120 90\""));

    // A folder that does not exist: a reason, and no file.
    const QString bad = dir.filePath(QStringLiteral("none/l.png"));
    QVERIFY(!LayoutDock::WriteLayoutPicture(doc, bad, 1, error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(bad));
}

void TestLayoutCanvas::exportAsksForFileAndScale() {
    ShellFixture shell;
    shell.StartNew();
    CMainFrame& frame = shell.Frame();
    const QString sms = shell.Path(QStringLiteral("demo.sms"));
    QVERIFY(BuildDocument(QString::fromUtf8(kDemoJson), sms));
    QVERIFY(frame.OpenDocumentFile(sms));
    QTRY_COMPARE(frame.Layout().Scene().RegionCount(), size_t(3));
    QVERIFY(frame.Commands().Action(ID_FILE_EXPORT_LAYOUT));
    QCOMPARE(frame.Commands().Action(ID_FILE_EXPORT_LAYOUT)->text(),
             QStringLiteral("Export &Layout Picture..."));

    // No extension typed: the chosen filter's is added.
    const QString target = shell.Path(QStringLiteral("picture"));
    // The file answer is queued and the modal answer set up before the command runs, because
    // OnCommand doesn't return while it waits for a dialog.
    shell.Chooser().QueueAccept(target, 2);
    auto answer = AnswerNextModal([](QWidget* m) {
        auto* input = qobject_cast<QInputDialog*>(m);
        if (!input) {
            // QFAIL returns from this lambda alone, so the dialog is closed first. Left open, it
            // would keep the command from returning.
            m->close();
            QFAIL("expected the scale question");
        }
        input->setIntValue(2);
        input->accept();
    });
    frame.OnCommand(ID_FILE_EXPORT_LAYOUT);
    QVERIFY(WaitAnswered(answer));
    // The default extension offered is png, yet the second filter decides in the end: "picture"
    // becomes "picture.svg". With a scale of 2, 320 × 240 becomes 640 × 480.
    QCOMPARE(shell.Chooser().LastRequest().defaultExtension, QStringLiteral("png"));
    QFile f(target + QStringLiteral(".svg"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("viewBox=\"0 0 640 480\""));

    // Cancel at the scale writes nothing.
    const QString other = shell.Path(QStringLiteral("other.png"));
    shell.Chooser().QueueAccept(other, 1);
    // Closing the question counts as cancelling it. The file name has been accepted by then, so
    // this shows that nothing is created before the scale is known.
    auto cancel = AnswerNextModal([](QWidget* m) { m->close(); });
    frame.OnCommand(ID_FILE_EXPORT_LAYOUT);
    QVERIFY(WaitAnswered(cancel));
    QVERIFY(!QFile::exists(other));
}

void TestLayoutCanvas::exportRefusesAPlayerWithoutSize() {
    ShellFixture shell;
    shell.StartNew();
    auto answer = AnswerNextModal([](QWidget* m) {
        // "qt_msgbox_label" is the object name Qt gives to the text label of a message box. The
        // text is copied before closing, and the check comes after it, because a failing QVERIFY
        // would return and leave the box open.
        const QString text = m->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
        m->close();
        QVERIFY(text.contains(QStringLiteral("no size")));
    });
    shell.Frame().OnCommand(ID_FILE_EXPORT_LAYOUT);
    QVERIFY(WaitAnswered(answer));
    // A new document's player has no size, so the command stops with the message before it gets to
    // ask for a file name.
    QCOMPARE(shell.Chooser().RunCount(), 0);
}

// Generates main, which creates the application object and runs the slots. The moc include after
// it is needed because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestLayoutCanvas)
#include "tst_layout_canvas.moc"
