// The tree view and the commands that run its operations: availability, Delete, Expand All,
// inserting, the hints, start-up.
#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "app/command_controller.h"
#include "app/command_ids.h"
#include "dialogs/uint32_spinbox.h"
#include "edit/document_editor.h"
#include "model/archive.h"
#include "model/document.h"
#include "model/labels.h"
#include "model/tree_archive.h"
#include "model/tree_ops.h"
#include "support/fake_file_chooser.h"
#include "support/modal.h"
#include "support/temp_settings.h"
#include "support/view_fixture.h"
#include "support/view_load.h"
#include "view/kelvane_view.h"
#include "view/presentation_model.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {

// The aggregate takes its members as kind, data, label, while the tests write the label second and
// leave out the data of nodes without a duration.
PresentationNode N(NodeKind k, const char* label, uint32_t data = 0) {
    return {k, data, label};
}

// Gives the first match in walk order, so with several nodes labelled "Sequence" the earliest is
// meant. The walk has no early exit; the test of found keeps later matches from replacing the
// first. An empty tree is answered before Root() is used, and an unknown label gives kNoNode.
NodeId Find(const PresentationTree& t, const std::string& label) {
    NodeId found = kNoNode;
    if (t.Empty())
        return found;
    t.ForEachInSubtree(t.Root(), [&](NodeId n, uint32_t) {
        if (found == kNoNode && t.Label(n) == label)
            found = n;
    });
    return found;
}

// Lists direct children in sibling order and leaves deeper levels out, so one comparison checks
// labels, count and order together. A parent without children gives an empty list.
std::vector<std::string> Labels(const PresentationTree& t, NodeId parent) {
    std::vector<std::string> out;
    for (NodeId c = t.FirstChild(parent); c != kNoNode; c = t.NextSibling(c))
        out.emplace_back(t.Label(c));
    return out;
}

// Adds loading and clicking to ViewFixture. Tests load a tree, select a node by a real mouse click
// and run a command, then compare the tree, the document and the view.
struct Fixture : ViewFixture {
    PresentationTree& Tree() { return view->Tree(); }

    // Loads a presentation into the view the way the document does: through the load hint.
    void Load(void (*build)(PresentationTree&), bool withRegion = true) {
        // The tree is built apart from the view and is gone when Load returns. Tests therefore
        // look nodes up in Tree() afterwards and never keep ids from the builder.
        PresentationTree t;
        build(t);
        LoadThroughHint(*view, t);
        // Name and fit match the sample's node "main : fill". With withRegion false that node is
        // still in the tree but the document has no record for it, and the media commands stay
        // disabled.
        if (withRegion)
            doc.Regions().AddRegion(CSmilRegion("main", "fill", 0, 0, 100, 100, kNoColor, -1));
        doc.Player();
        // Loading must not count as an edit: the tests read this flag to learn whether their own
        // command changed something.
        doc.SetModifiedFlag(false);
    }

    // Scrolls first, because the rectangle of a line outside the viewport gives a point that no
    // click on the viewport can reach.
    void Click(NodeId n) {
        const QModelIndex i = view->Model().IndexOf(n);
        view->scrollTo(i);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(i).center());
    }
    void Click(const std::string& label) { Click(Find(Tree(), label)); }
};

// Answers the player dialog with a size, or cancels it.
void AnswerPlayer(QWidget* modal, const QString& width, const QString& height, bool ok) {
    QCOMPARE(modal->windowTitle(), QStringLiteral("Set Player Attributes"));
    if (!ok) {
        QVERIFY(ClickButton(modal, QDialogButtonBox::Cancel));
        return;
    }
    TypeInto(FieldForLabel(modal, QStringLiteral("&Width:")), width);
    TypeInto(FieldForLabel(modal, QStringLiteral("&Height:")), height);
    QVERIFY(ClickButton(modal, QDialogButtonBox::Ok));
}

// A field that is missing or of another type gives the largest 32-bit value, which none of the
// expected sizes equals, so the caller's comparison fails instead of a null pointer being used.
uint32_t SpinValue(QWidget* modal, const char* label) {
    auto* spin = qobject_cast<UInt32SpinBox*>(FieldForLabel(modal, QString::fromLatin1(label)));
    return spin ? spin->value() : 0xFFFFFFFFu;
}

// These seven commands share one availability rule, so the availability table treats them under
// the single name "Media". The list is built at the first call and handed out by reference.
const std::vector<int>& MediaCommands() {
    static const std::vector<int> ids{ID_INSERT_REALTEXT, ID_INSERT_REALPIX, ID_INSERT_VIDEO,
                                      ID_INSERT_AUDIO,    ID_INSERT_FLASH,   ID_INSERT_IMAGE,
                                      ID_INSERT_TEXT};
    return ids;
}

} // namespace

// A slot whose name ends in _data fills the table for the slot named before it, which QtTest then
// runs once per row. Every test builds its own fixture, so none relies on the order of the slots.
class TestKelvaneView : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void lineLayout();
    void availability_data();
    void availability();
    void publishAvailability_data();
    void publishAvailability();
    void deleteRegion();
    void deleteRegionWithoutRecord();
    void deleteSubtree();
    void fixedNodesStay();
    void placement_data();
    void placement();
    void firstChildShowsCollapsed();
    void mediaChooserRequest();
    void mediaLocationLosesLocalBase_data();
    void mediaLocationLosesLocalBase();
    void mediaCancelChangesNothing();
    void pathWithSeparatorIsRefused();
    void newPresentationOpensPlayerDialog();
    void loadedPresentationOpensNoPlayerDialog();
    void regionOnNewDocumentCancelInPlayer();
    void regionOnNewDocument();
    void regionPlacement_data();
    void regionPlacement();
    void clearHint();
    void saveHintWritesTheTree();
    void rebaseHint();
    void expandAllAndExpandedState();
    void enterAndDoubleClickEdit();
    void scriptCommandUpdatesWorkingCopy();
    void durationsCommandUpdatesWorkingCopy();
    void modelTesterWhileEditing();
    void deepTree();
    void doubleClickAnywhereEditsTheSelection_data();
    void doubleClickAnywhereEditsTheSelection();
    void keypadEnterEdits();
    void noTooltips();
    void loadedEmptyContainerShowsCollapsedWithItsFirstChild();
};

// QtTest calls this before each test function and each data row, so no window stays registered as
// active from one to the next.
void TestKelvaneView::init() {
    QApplication::setActiveWindow(nullptr);
}

void TestKelvaneView::lineLayout() {
    Fixture f;
    f.Load(BuildSample);
    QCOMPARE(f.view->indentation(), 46);
    QVERIFY(f.view->rootIsDecorated());
    const QModelIndex script = f.view->Model().IndexOf(f.Tree().Root());
    QCOMPARE(f.view->visualRect(script).height(), 20);
    // A leaf is measured as well as the root, so the height is shown to hold for lines with and
    // without children.
    QCOMPARE(f.view->visualRect(f.view->Model().IndexOf(Find(f.Tree(), "v.rm"))).height(), 20);
}

// The rows spell out the rules. Media commands need a node that can take or neighbour a clip and
// also a region in the document; Region needs the Header or one of its children; Delete is off for
// the four fixed nodes; an Anchor may not go inside an Anchor. A selected clip is judged by its
// surroundings, since the new node lands beside it.
void TestKelvaneView::availability_data() {
    QTest::addColumn<QString>("node"); // label of the node clicked; empty: none selected
    QTest::addColumn<bool>("region");  // the document holds a region
    QTest::addColumn<QStringList>("enabled");
    const QStringList none;
    QTest::newRow("nothing selected") << "" << true << none;
    QTest::newRow("Script") << "Script" << true << none;
    QTest::newRow("Header") << "Header" << true << QStringList{"Region"};
    QTest::newRow("Root Layout") << "Root Layout" << true << QStringList{"Region"};
    QTest::newRow("Region") << "main : fill" << true << QStringList{"Delete", "Region"};
    QTest::newRow("Body") << "Body" << true
                          << QStringList{"Sequence", "Parallel", "Anchor", "Media"};
    QTest::newRow("Body, no region")
        << "Body" << false << QStringList{"Sequence", "Parallel", "Anchor"};
    QTest::newRow("Sequence") << "Sequence" << true
                              << QStringList{"Delete", "Sequence", "Parallel", "Anchor", "Media"};
    QTest::newRow("clip") << "v.rm" << true
                          << QStringList{"Delete", "Sequence", "Parallel", "Anchor", "Media"};
    QTest::newRow("clip, no region")
        << "main - a.rt" << false << QStringList{"Delete", "Sequence", "Parallel", "Anchor"};
    QTest::newRow("Anchor") << "Anchor" << true
                            << QStringList{"Delete", "Sequence", "Parallel", "Media"};
    // The clip's parent is the Anchor, and a new node would become its sibling. Anchor is
    // therefore missing here, while "main - a.rt", which lies in the Sequence, offers it.
    QTest::newRow("clip inside Anchor")
        << "main - b.gif" << true << QStringList{"Delete", "Sequence", "Parallel", "Media"};
}

void TestKelvaneView::availability() {
    QFETCH(QString, node);
    QFETCH(bool, region);
    QFETCH(QStringList, enabled);
    Fixture f;
    f.Load(BuildSample, region);
    if (node.isEmpty()) {
        // Cleared explicitly, so the row holds whatever selection loading left behind.
        f.view->selectionModel()->clearSelection();
    } else {
        f.Click(node.toStdString());
        // Makes sure the click hit the intended line; otherwise a wrong availability could come
        // from a missed click and not from the rule.
        QCOMPARE(f.view->SelectedNode(), Find(f.Tree(), node.toStdString()));
    }
    const std::pair<const char*, std::vector<int>> commands[] = {
        {"Delete", {ID_EDIT_DELETE}},       {"Region", {ID_INSERT_REGION}},
        {"Sequence", {ID_INSERT_SEQUENCE}}, {"Parallel", {ID_INSERT_PARALLEL}},
        {"Anchor", {ID_INSERT_ANCHOR}},     {"Media", MediaCommands()}};
    for (const auto& [name, ids] : commands) {
        for (int id : ids) {
            // Compares for equality, so a command enabled against the table fails just like one
            // that is wrongly disabled. The message names the command and its id, since one row
            // runs through many.
            QVERIFY2(f.commands->IsCommandEnabled(id) == enabled.contains(QLatin1String(name)),
                     qPrintable(QStringLiteral("%1 (%2)").arg(QLatin1String(name)).arg(id)));
        }
    }
    // The commands without a rule are always available.
    for (int id :
         {ID_VIEW_EXPAND_ALL, ID_SETTINGS_PLAYER, ID_SETTINGS_SCRIPT, ID_SETTINGS_DURATIONS,
          ID_SETTINGS_BASE_ADDRESS, ID_FILE_PROPERTIES, ID_EDIT_NODE})
        QVERIFY(f.commands->IsCommandEnabled(id));
}

// Publishing needs both a document path and something in the Body. Two of the rows each take away
// one of these conditions from the row that has both.
void TestKelvaneView::publishAvailability_data() {
    QTest::addColumn<bool>("saved");
    QTest::addColumn<bool>("bodyHasChildren");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("unsaved with clips") << false << true << false;
    QTest::newRow("saved with clips") << true << true << true;
    QTest::newRow("saved, empty body") << true << false << false;
}

void TestKelvaneView::publishAvailability() {
    QFETCH(bool, saved);
    QFETCH(bool, bodyHasChildren);
    QFETCH(bool, enabled);
    Fixture f;
    // Load takes a plain function pointer. The lambda captures nothing and so converts to one,
    // which lets both builders stand in the same conditional.
    f.Load(bodyHasChildren ? BuildSample : [](PresentationTree& t) { BuildInitialTree(t); });
    if (saved)
        f.doc.SetPathName("/tmp/demo.sms");
    // Whatever is selected, also nothing.
    f.view->selectionModel()->clearSelection();
    QCOMPARE(f.commands->IsCommandEnabled(ID_PUBLISH_LOCALLY), enabled);
    QCOMPARE(f.commands->IsCommandEnabled(ID_PUBLISH_REMOTELY), enabled);
    f.Click("Script");
    QCOMPARE(f.commands->IsCommandEnabled(ID_PUBLISH_LOCALLY), enabled);
}

void TestKelvaneView::deleteRegion() {
    Fixture f;
    f.Load(BuildSample);
    // A second region, so the later check by name can tell that the right record went. A count of
    // one would also hold if the wrong record had been removed.
    f.doc.Regions().AddRegion(CSmilRegion("other", "", 0, 0, 10, 10, kNoColor, -1));
    const size_t before = f.Tree().NodeCount();
    f.Click("main : fill");
    QVERIFY(f.commands->OnCommand(ID_EDIT_DELETE));
    QCOMPARE(f.Tree().NodeCount(), before - 1);
    QCOMPARE(Find(f.Tree(), "main : fill"), kNoNode);
    QCOMPARE(f.doc.Regions().GetRegionCount(), size_t(1));
    QCOMPARE(f.doc.Regions().At(0).name, std::string("other"));
    QVERIFY(f.doc.IsModified());
    // Clips naming the region keep their labels.
    QVERIFY(Find(f.Tree(), "main - a.rt") != kNoNode);
}

void TestKelvaneView::deleteRegionWithoutRecord() {
    Fixture f;
    f.Load(BuildSample, false);
    const size_t before = f.Tree().NodeCount();
    f.Click("main : fill");
    // The rule looks at the selected node and still offers Delete. The command then finds no
    // record for "main : fill" and leaves tree and document as they were.
    QVERIFY(f.commands->IsCommandEnabled(ID_EDIT_DELETE));
    f.commands->OnCommand(ID_EDIT_DELETE);
    QCOMPARE(f.Tree().NodeCount(), before);
    QVERIFY(!f.doc.IsModified());
}

void TestKelvaneView::deleteSubtree() {
    Fixture f;
    f.Load(BuildSample);
    const size_t before = f.Tree().NodeCount();
    f.Click("Sequence");
    f.commands->OnCommand(ID_EDIT_DELETE);
    // The four are the Sequence, the clip "main - a.rt", the Anchor and the clip "main - b.gif"
    // inside it. Of the Body's children "v.rm" is left.
    QCOMPARE(f.Tree().NodeCount(), before - 4);
    QCOMPARE(Labels(f.Tree(), GetBodyNode(f.Tree())), std::vector<std::string>{"v.rm"});
    QVERIFY(f.doc.IsModified());
    // The deleted clips named the region, but its record belongs to the Header's node and stays.
    QCOMPARE(f.doc.Regions().GetRegionCount(), size_t(1));
    // Another node is selected in its place, so the commands keep a place to work on.
    QVERIFY(f.view->SelectedNode() != kNoNode);
}

void TestKelvaneView::fixedNodesStay() {
    Fixture f;
    f.Load(BuildSample);
    for (const char* label : {"Script", "Header", "Root Layout", "Body"}) {
        f.Click(label);
        QVERIFY(!f.commands->IsCommandEnabled(ID_EDIT_DELETE));
        QVERIFY(f.commands->OnCommand(ID_EDIT_DELETE)); // handled, but not run
        QVERIFY(Find(f.Tree(), label) != kNoNode);
    }
    // Checked once after the loop, which is enough: a single edit among the four attempts would
    // have left the flag set.
    QVERIFY(!f.doc.IsModified());
}

// A selected container takes the new node as its last child and stays selected. A selected clip
// gets it as the next sibling, and the selection moves on only when the new node is a clip too. In
// the sample the Body has two children, the Sequence two and the Anchor one, which gives the rows
// 2, 2 and 1.
void TestKelvaneView::placement_data() {
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("parent");   // where the new node lands
    QTest::addColumn<int>("row");          // its row there
    QTest::addColumn<bool>("newSelected"); // the new node became the selection
    QTest::addColumn<int>("kind");
    QTest::addColumn<uint>("data");
    const int seq = static_cast<int>(NodeKind::Sequence);
    QTest::newRow("Sequence into Body")
        << "Body" << int(ID_INSERT_SEQUENCE) << "Body" << 2 << false << seq << 0u;
    QTest::newRow("Parallel into Anchor") << "Anchor" << int(ID_INSERT_PARALLEL) << "Anchor" << 1
                                          << false << int(NodeKind::Parallel) << 0u;
    QTest::newRow("Anchor into Sequence") << "Sequence" << int(ID_INSERT_ANCHOR) << "Sequence" << 2
                                          << false << int(NodeKind::Anchor) << 0u;
    // "main - a.rt" is row 0 of the Sequence, so its new neighbour is row 1. Compare the RealText
    // row below: same place, but there the new node becomes the selection.
    QTest::newRow("Sequence after a clip")
        << "main - a.rt" << int(ID_INSERT_SEQUENCE) << "Sequence" << 1 << false << seq << 0u;
    // Images and texts start with the default duration, 10000 milliseconds as long as no setting
    // is stored. The other kinds get 0.
    QTest::newRow("Image into Sequence") << "Sequence" << int(ID_INSERT_IMAGE) << "Sequence" << 2
                                         << false << int(NodeKind::Image) << 10000u;
    QTest::newRow("Text into Body")
        << "Body" << int(ID_INSERT_TEXT) << "Body" << 2 << false << int(NodeKind::Text) << 10000u;
    QTest::newRow("RealText after a clip") << "main - a.rt" << int(ID_INSERT_REALTEXT) << "Sequence"
                                           << 1 << true << int(NodeKind::RealText) << 0u;
    QTest::newRow("Video after the last clip")
        << "v.rm" << int(ID_INSERT_VIDEO) << "Body" << 2 << true << int(NodeKind::RealMedia) << 0u;
    QTest::newRow("Flash into Anchor")
        << "Anchor" << int(ID_INSERT_FLASH) << "Anchor" << 1 << false << int(NodeKind::Flash) << 0u;
}

void TestKelvaneView::placement() {
    QFETCH(QString, selected);
    QFETCH(int, command);
    QFETCH(QString, parent);
    QFETCH(int, row);
    QFETCH(bool, newSelected);
    QFETCH(int, kind);
    QFETCH(uint, data);
    Fixture f;
    f.Load(BuildSample);
    const NodeId sel = Find(f.Tree(), selected.toStdString());
    f.Click(sel);
    // Collapse one container so that insertions are seen not to touch expansion.
    f.view->collapse(f.view->Model().IndexOf(Find(f.Tree(), "Anchor")));
    // Taken before the command and keyed by node id. Ids stay valid across an insertion while row
    // numbers shift, so each old node can be matched with its state afterwards.
    std::vector<std::pair<NodeId, bool>> expandedBefore;
    f.Tree().ForEachInSubtree(f.Tree().Root(), [&](NodeId n, uint32_t) {
        expandedBefore.emplace_back(n, f.view->isExpanded(f.view->Model().IndexOf(n)));
    });
    // Used by the media rows. Container rows take their label from FixedLabel and have no need of
    // the queued path.
    f.chooser.QueueAccept(QStringLiteral("/media/new.clip"));

    QVERIFY(f.commands->OnCommand(command));

    const NodeId p = Find(f.Tree(), parent.toStdString());
    const NodeId added = f.Tree().Child(p, static_cast<uint32_t>(row));
    QVERIFY(added != kNoNode);
    QCOMPARE(static_cast<int>(f.Tree().Kind(added)), kind);
    QCOMPARE(f.Tree().Data(added), static_cast<uint32_t>(data));
    if (IsContainer(static_cast<NodeKind>(kind)))
        QCOMPARE(f.Tree().Label(added), std::string(FixedLabel(static_cast<NodeKind>(kind))));
    else
        QCOMPARE(f.Tree().Label(added), std::string("/media/new.clip"));
    QCOMPARE(f.view->SelectedNode(), newSelected ? added : sel);
    QVERIFY(f.doc.IsModified());
    for (const auto& [n, wasExpanded] : expandedBefore)
        QCOMPARE(f.view->isExpanded(f.view->Model().IndexOf(n)), wasExpanded);
    // Follows from the node having just been created without children; expandedBefore cannot cover
    // it, as the node was not there yet.
    QVERIFY(!f.Tree().IsExpanded(added));
}

void TestKelvaneView::firstChildShowsCollapsed() {
    Fixture f;
    f.Load([](PresentationTree& t) { BuildInitialTree(t); });
    f.doc.Regions().AddRegion(CSmilRegion("main", "", 0, 0, 1, 1, kNoColor, -1));
    f.Click("Body");
    f.commands->OnCommand(ID_INSERT_SEQUENCE);
    const NodeId seq = Find(f.Tree(), "Sequence");
    // The Body was expanded before it had children: its first child shows.
    QVERIFY(f.view->isExpanded(f.view->Model().IndexOf(GetBodyNode(f.Tree()))));
    // QTreeView gives an empty rectangle for an item under a collapsed parent, so a valid one
    // proves that the new line is really laid out.
    QVERIFY(f.view->visualRect(f.view->Model().IndexOf(seq)).isValid());
    f.Click(seq);
    f.chooser.QueueAccept(QStringLiteral("/m/a.txt"));
    f.commands->OnCommand(ID_INSERT_TEXT);
    QCOMPARE(f.Tree().ChildCount(seq), 1u);
    // The view and the tree each hold an expansion state. Both are checked here and in the tests
    // below, because they have to agree after every change.
    QVERIFY(!f.view->isExpanded(f.view->Model().IndexOf(seq)));
    QVERIFY(!f.Tree().IsExpanded(seq));
}

void TestKelvaneView::mediaChooserRequest() {
    Fixture f;
    f.Load(BuildSample);
    f.Click("Body");
    for (const MediaClipRow& row : MediaClipTable()) {
        // Cancelling keeps the Body selected and the tree unchanged, so every row of the table
        // starts from the same state.
        f.chooser.QueueCancel();
        // Maps each kind of the table to its command; Text is what remains at the end. The kind
        // behind ID_INSERT_VIDEO is RealMedia.
        const int id = row.kind == NodeKind::RealText    ? ID_INSERT_REALTEXT
                       : row.kind == NodeKind::RealPix   ? ID_INSERT_REALPIX
                       : row.kind == NodeKind::RealMedia ? ID_INSERT_VIDEO
                       : row.kind == NodeKind::RealAudio ? ID_INSERT_AUDIO
                       : row.kind == NodeKind::Flash     ? ID_INSERT_FLASH
                       : row.kind == NodeKind::Image     ? ID_INSERT_IMAGE
                                                         : ID_INSERT_TEXT;
        f.commands->OnCommand(id);
        const FileChooserRequest& r = f.chooser.LastRequest();
        QCOMPARE(r.title, QString::fromLatin1(row.chooserTitle));
        QCOMPARE(r.defaultExtension, QString::fromLatin1(row.defaultExtension));
        QCOMPARE(r.filter, QString::fromLatin1(row.filter));
        // These requests are save-style, unlike the one for importing a script, and ask for an
        // existing path.
        QVERIFY(r.saveStyle);
        QVERIFY(r.pathMustExist);
        QVERIFY(r.initialFileName.isEmpty());
    }
    // The loop takes its expectations from the table itself. These two fixed titles tie the last
    // and the first request to actual text.
    QCOMPARE(f.chooser.LastRequest().title, QStringLiteral("Insert Text"));
    QCOMPARE(f.chooser.Requests().front().title, QStringLiteral("Insert RealText Sequence"));
}

// The base is cut off as a plain prefix: letter case is ignored and folder borders play no part.
// "C:\media" takes eight characters from "C:\Media\clips\a.rm" and leaves "\clips\a.rm", with its
// leading separator.
void TestKelvaneView::mediaLocationLosesLocalBase_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("label");
    QTest::newRow("base without separator") << "C:\\media"
                                            << "C:\\Media\\clips\\a.rm"
                                            << "\\clips\\a.rm";
    // The prefix ends in the middle of a folder name: six characters go, and "ia\clips\a.rm"
    // remains.
    QTest::newRow("plain prefix") << "C:\\Med"
                                  << "C:\\Media\\clips\\a.rm"
                                  << "ia\\clips\\a.rm";
    QTest::newRow("empty base") << ""
                                << "C:\\Media\\clips\\a.rm"
                                << "C:\\Media\\clips\\a.rm";
    QTest::newRow("posix base") << "/home/ann/media/"
                                << "/home/ann/media/x/b.rm"
                                << "x/b.rm";
    // The path does not begin with the base, so it is kept whole.
    QTest::newRow("other folder") << "/home/ann/media/"
                                  << "/srv/b.rm"
                                  << "/srv/b.rm";
}

void TestKelvaneView::mediaLocationLosesLocalBase() {
    QFETCH(QString, base);
    QFETCH(QString, chosen);
    QFETCH(QString, label);
    Fixture f;
    f.Load(BuildSample);
    f.doc.SetBaseAddressesRaw(base.toStdString(), "");
    f.Click("Body");
    f.chooser.QueueAccept(chosen);
    f.commands->OnCommand(ID_INSERT_VIDEO);
    // The Body was selected, so the new clip is its last child.
    const NodeId added = f.Tree().LastChild(GetBodyNode(f.Tree()));
    QCOMPARE(QString::fromStdString(std::string(f.Tree().Label(added))), label);
}

void TestKelvaneView::mediaCancelChangesNothing() {
    Fixture f;
    f.Load(BuildSample);
    f.Click("Body");
    const size_t before = f.Tree().NodeCount();
    f.chooser.QueueCancel();
    f.commands->OnCommand(ID_INSERT_AUDIO);
    QCOMPARE(f.Tree().NodeCount(), before);
    QVERIFY(!f.doc.IsModified());
    // The folder and file that would be remembered for the next chooser are not stored for a
    // cancelled one.
    QVERIFY(!f.settings.Contains("Settings", "DirRA"));
    QVERIFY(!f.settings.Contains("Settings", "File"));
}

// Labels join region and location with " - ", so a location holding the same characters could not
// be told apart from a region when the label is split. The insertion is refused before tree,
// document or settings change.
void TestKelvaneView::pathWithSeparatorIsRefused() {
    Fixture f;
    f.Load(BuildSample);
    f.Click("Body");
    const size_t before = f.Tree().NodeCount();
    f.chooser.QueueAccept(QStringLiteral("/media/Intro - Part 1.rm"));
    QString shown;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    auto answer = AnswerNextModal([&](QWidget* modal) {
        shown = MessageText(modal);
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            icon = box->icon();
        ClickButton(modal, QDialogButtonBox::Ok);
    });
    f.commands->OnCommand(ID_INSERT_VIDEO);
    QVERIFY(WaitAnswered(answer));
    QCOMPARE(shown, QStringLiteral("The file name \"/media/Intro - Part 1.rm\" contains \" - \", "
                                   "which Kelvane uses to separate a clip's region from its "
                                   "location. Please rename the file or choose another."));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(f.Tree().NodeCount(), before);
    QVERIFY(!f.doc.IsModified());
    QVERIFY(!f.settings.Contains("Settings", "DirRM"));
    QVERIFY(!f.settings.Contains("Settings", "File"));

    // The part of the path that the local base removes does not count.
    f.doc.SetBaseAddressesRaw("/media/My - Shows/", "");
    f.chooser.QueueAccept(QStringLiteral("/media/My - Shows/intro.rm"));
    // Created after the first box was answered, so the count concerns the second insertion alone.
    // Cutting the base "/media/My - Shows/" off the path leaves "intro.rm", where no separator is
    // found.
    ModalGuard guard;
    f.commands->OnCommand(ID_INSERT_VIDEO);
    QCOMPARE(guard.Count(), 0);
    QCOMPARE(f.Tree().Label(f.Tree().LastChild(GetBodyNode(f.Tree()))), std::string("intro.rm"));
}

void TestKelvaneView::newPresentationOpensPlayerDialog() {
    Fixture f;
    f.doc.OnNewDocument();
    // OnNewDocument leaves the view waiting. It is OnInitialUpdate that makes it hold the
    // presentation, select Root Layout and schedule the player question.
    QVERIFY(!f.view->HoldsPresentation());
    f.view->OnInitialUpdate();
    QVERIFY(f.view->HoldsPresentation());
    const PresentationTree& t = f.Tree();
    QCOMPARE(t.NodeCount(), size_t(4));
    QCOMPARE(f.view->SelectedNode(), Find(t, "Root Layout"));
    for (const char* label : {"Script", "Header"})
        QVERIFY(f.view->isExpanded(f.view->Model().IndexOf(Find(t, label))));
    // The question is only pending at this point. It comes from a timer, which can fire once
    // events are processed, so the handler armed next is in place before the dialog opens.
    QVERIFY(f.view->PlayerTimerPending());

    auto answer = AnswerNextModal([](QWidget* modal) {
        AnswerPlayer(modal, QStringLiteral("320"), QStringLiteral("240"), true);
    });
    QVERIFY(WaitAnswered(answer));
    QVERIFY(!f.view->PlayerTimerPending());
    QCOMPARE(f.doc.Player().width, 320u);
    QCOMPARE(f.doc.Player().height, 240u);
    QVERIFY(f.doc.IsModified());
    // A second initial update (the framework's own) builds nothing more.
    f.view->OnInitialUpdate();
    // A second build would show here as more than the Script, Header, Root Layout and Body, and a
    // second question as a pending timer.
    QCOMPARE(t.NodeCount(), size_t(4));
    QVERIFY(!f.view->PlayerTimerPending());
}

void TestKelvaneView::loadedPresentationOpensNoPlayerDialog() {
    Fixture f;
    f.Load(BuildSample);
    f.view->OnInitialUpdate();
    QVERIFY(!f.view->PlayerTimerPending());
    // Every node with children shows expanded.
    f.Tree().ForEachInSubtree(f.Tree().Root(), [&](NodeId n, uint32_t) {
        // The view can show expansion only for nodes with children, so it is asked about those.
        // The tree's own flag is expected on leaves as well.
        if (f.Tree().HasChildren(n))
            QVERIFY(f.view->isExpanded(f.view->Model().IndexOf(n)));
        QVERIFY(f.Tree().IsExpanded(n));
    });
    ModalGuard guard;
    // Checking the timer once would miss a question scheduled later; the wait lets events run and
    // gives such a dialog time to reach the guard.
    QTest::qWait(700);
    QCOMPARE(guard.Count(), 0);
}

void TestKelvaneView::regionOnNewDocumentCancelInPlayer() {
    Fixture f;
    f.doc.OnNewDocument();
    f.Load([](PresentationTree& t) { BuildInitialTree(t); }, false);
    f.Click("Root Layout");
    QCOMPARE(f.doc.Player().width, 0u);
    ModalGuard guard; // rejects whatever opens and notes its title
    f.commands->OnCommand(ID_INSERT_REGION);
    // The complete list is compared: one dialog and no second. Rejecting the player question ends
    // the command before Insert Region opens, as a region needs a player size to start from.
    QCOMPARE(guard.Seen(), QStringList{QStringLiteral("Set Player Attributes")});
    QCOMPARE(f.Tree().NodeCount(), size_t(4));
    QCOMPARE(f.doc.Regions().GetRegionCount(), size_t(0));
    QVERIFY(!f.doc.IsModified());
}

void TestKelvaneView::regionOnNewDocument() {
    Fixture f;
    f.doc.OnNewDocument();
    f.Load([](PresentationTree& t) { BuildInitialTree(t); }, false);
    f.Click("Root Layout");
    uint32_t shownWidth = 0, shownHeight = 0;
    QString regionTitle;
    auto player = AnswerNextModal([&](QWidget* modal) {
        // The region dialog opens once the player dialog is accepted, so its handler is armed just
        // before that. Armed at the start, it would have taken the player dialog as the next
        // modal.
        AnswerNextModal([&](QWidget* region) {
            regionTitle = region->windowTitle();
            shownWidth = SpinValue(region, "&Width:");
            shownHeight = SpinValue(region, "&Height:");
            TypeInto(FieldForLabel(region, QStringLiteral("&Name:")), QStringLiteral("main"));
            auto* fit = region->findChild<QComboBox*>();
            QVERIFY(fit);
            fit->setCurrentText(QStringLiteral("meet"));
            QVERIFY(ClickButton(region, QDialogButtonBox::Ok));
        });
        // The odd height makes the rounding visible further down.
        AnswerPlayer(modal, QStringLiteral("320"), QStringLiteral("213"), true);
    });
    f.commands->OnCommand(ID_INSERT_REGION);
    QVERIFY(WaitAnswered(player));
    QCOMPARE(regionTitle, QStringLiteral("Insert Region"));
    // The region dialog proposes half the player size in whole numbers: 320 / 2 is 160, and 213 /
    // 2 is 106 with the half dropped.
    QCOMPARE(shownWidth, 160u);
    QCOMPARE(shownHeight, 106u);
    // Name and fit are joined by " : " in the label, and the region follows the selected Root
    // Layout. The record below keeps the two apart.
    QCOMPARE(Labels(f.Tree(), GetHeaderNode(f.Tree())),
             (std::vector<std::string>{"Root Layout", "main : meet"}));
    QCOMPARE(f.doc.Regions().GetRegionCount(), size_t(1));
    const CSmilRegion& r = f.doc.Regions().At(0);
    QCOMPARE(r.name, std::string("main"));
    QCOMPARE(r.fit, std::string("meet"));
    QCOMPARE(r.width, 160u);
    QCOMPARE(r.height, 106u);
    QCOMPARE(r.zIndex, -1);
    QCOMPARE(f.view->SelectedNode(), Find(f.Tree(), "Root Layout"));
    QVERIFY(f.doc.IsModified());
}

// With the Header selected the region is appended. With one of its children selected it comes
// directly after that child, so selecting Root Layout puts it ahead of "main : fill". No fit is
// chosen in this test, and the label is just "new".
void TestKelvaneView::regionPlacement_data() {
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("header"); // the Header's children afterwards
    QTest::newRow("Header") << "Header" << QStringList{"Root Layout", "main : fill", "new"};
    QTest::newRow("Root Layout") << "Root Layout"
                                 << QStringList{"Root Layout", "new", "main : fill"};
    QTest::newRow("Region") << "main : fill" << QStringList{"Root Layout", "main : fill", "new"};
}

void TestKelvaneView::regionPlacement() {
    QFETCH(QString, selected);
    QFETCH(QStringList, header);
    Fixture f;
    f.Load(BuildSample);
    // With a player size already set, the command goes straight to Insert Region and the handler
    // meets the dialog it expects.
    f.doc.ApplyPlayerAttributes(300, 200, kNoColor);
    f.Click(selected.toStdString());
    auto answer = AnswerNextModal([](QWidget* region) {
        QCOMPARE(region->windowTitle(), QStringLiteral("Insert Region"));
        TypeInto(FieldForLabel(region, QStringLiteral("&Name:")), QStringLiteral("new"));
        QVERIFY(ClickButton(region, QDialogButtonBox::Ok));
    });
    f.commands->OnCommand(ID_INSERT_REGION);
    QVERIFY(WaitAnswered(answer));
    QStringList labels;
    for (const std::string& l : Labels(f.Tree(), GetHeaderNode(f.Tree())))
        labels << QString::fromStdString(l);
    QCOMPARE(labels, header);
    // The document's list takes the new region at its end whatever the node's place.
    QCOMPARE(f.doc.Regions().GetRegionCount(), size_t(2));
    // With Root Layout selected the tree shows "new" first while the record comes second, so code
    // must match the two by name and not by position.
    QCOMPARE(f.doc.Regions().At(1).name, std::string("new"));
    QCOMPARE(f.view->SelectedNode(), Find(f.Tree(), selected.toStdString()));
}

void TestKelvaneView::clearHint() {
    Fixture f;
    f.Load(BuildSample);
    QVERIFY(f.view->HoldsPresentation());
    f.doc.OnNewDocument(); // one reset to the four fixed nodes, waiting for the initial update
    QCOMPARE(f.Tree().NodeCount(), size_t(4));
    QVERIFY(!f.view->HoldsPresentation());
    // The Script is the single top-level row; a reset that added to the old tree would show more.
    QCOMPARE(f.view->model()->rowCount(), 1);
    QCOMPARE(f.view->SelectedNode(), kNoNode);
    f.view->OnInitialUpdate();
    QVERIFY(f.view->HoldsPresentation());
    QCOMPARE(f.view->SelectedNode(), Find(f.Tree(), "Root Layout"));
}

void TestKelvaneView::saveHintWritesTheTree() {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("demo.sms")).toStdString();
    {
        // The saving fixture ends with this block, so the second one can have the contents from
        // nowhere but the file.
        Fixture f;
        f.Load(BuildSample);
        QVERIFY(f.doc.OnSaveDocument(path));
    }
    Fixture g;
    QVERIFY(g.doc.OnOpenDocument(path));
    // Opening fills the view by itself, with no call of OnInitialUpdate.
    QVERIFY(g.view->HoldsPresentation());
    PresentationTree expected;
    BuildSample(expected);
    QCOMPARE(g.Tree().NodeCount(), expected.NodeCount());
    // Kind, label, data and depth are collected in walk order. The depth is needed: without it a
    // clip moved out of its container could give the same list.
    std::vector<std::tuple<int, std::string, uint32_t, uint32_t>> a, b;
    auto collect = [](const PresentationTree& t, auto& out) {
        t.ForEachInSubtree(t.Root(), [&](NodeId n, uint32_t depth) {
            out.emplace_back(static_cast<int>(t.Kind(n)), t.Label(n), t.Data(n), depth);
        });
    };
    collect(expected, a);
    collect(g.Tree(), b);
    QVERIFY(a == b);
    QCOMPARE(g.doc.Regions().GetRegionCount(), size_t(1));
}

void TestKelvaneView::rebaseHint() {
    Fixture f;
    f.Load([](PresentationTree& t) {
        BuildInitialTree(t);
        t.AppendChild(GetBodyNode(t), N(NodeKind::RealMedia, "v - b\\x.rm"));
        t.AppendChild(GetBodyNode(t), N(NodeKind::RealMedia, "d:\\y.rm"));
    });
    // Sets the bases without touching the labels, so the tree keeps the locations as relative to
    // "c:\a\". The next call is the one that rewrites them.
    f.doc.SetBaseAddressesRaw("c:\\a\\", "");
    f.doc.SetBaseAddresses("c:\\a\\b\\", "");
    // "b\x.rm" under "c:\a\" is "c:\a\b\x.rm", and taken from the new base that is "x.rm"; the
    // region "v" in front is kept. "d:\y.rm" lies outside both bases and stays.
    QCOMPARE(Labels(f.Tree(), GetBodyNode(f.Tree())),
             (std::vector<std::string>{"v - x.rm", "d:\\y.rm"}));
    // Read through the model too, since the view draws from there and must not go on showing the
    // old text.
    QCOMPARE(f.view->model()->data(f.view->Model().IndexOf(Find(f.Tree(), "v - x.rm"))).toString(),
             QStringLiteral("v - x.rm"));
}

void TestKelvaneView::expandAllAndExpandedState() {
    Fixture f;
    f.Load(BuildSample);
    PresentationModel& m = f.view->Model();
    const NodeId seq = Find(f.Tree(), "Sequence");
    const NodeId anchor = Find(f.Tree(), "Anchor");
    // Collapsing by the keyboard reaches the tree's flags.
    f.Click(seq);
    // QTreeView collapses the current item on the left arrow key. The change starts in the view
    // here and has to arrive in the tree; the SetExpanded calls below test the opposite direction.
    QTest::keyClick(f.view.get(), Qt::Key_Left);
    QVERIFY(!f.view->isExpanded(m.IndexOf(seq)));
    QVERIFY(!f.Tree().IsExpanded(seq));
    // The tree's flags reach the view.
    f.Tree().SetExpanded(anchor, false);
    QVERIFY(!f.view->isExpanded(m.IndexOf(anchor)));
    f.Tree().SetExpanded(GetHeaderNode(f.Tree()), false);
    QVERIFY(!f.view->isExpanded(m.IndexOf(GetHeaderNode(f.Tree()))));

    QVERIFY(f.commands->OnCommand(ID_VIEW_EXPAND_ALL));
    f.Tree().ForEachInSubtree(f.Tree().Root(), [&](NodeId n, uint32_t) {
        // The command sets the flag on every node, including clips, which have nothing to show
        // below them.
        QVERIFY(f.Tree().IsExpanded(n));
        if (f.Tree().HasChildren(n))
            QVERIFY(f.view->isExpanded(m.IndexOf(n)));
    });
    // Folding and unfolding is not an edit and must not bring up a question about saving.
    QVERIFY(!f.doc.IsModified());
}

void TestKelvaneView::enterAndDoubleClickEdit() {
    Fixture f;
    f.Load(BuildSample);
    f.Click("main - b.gif");
    QString title;
    // Armed before the key press, because the edit dialog can open while the key event is still
    // being handled.
    auto enter = AnswerNextModal([&](QWidget* modal) {
        title = modal->windowTitle();
        QVERIFY(ClickButton(modal, QDialogButtonBox::Cancel));
    });
    QTest::keyClick(f.view.get(), Qt::Key_Return);
    QVERIFY(WaitAnswered(enter));
    QCOMPARE(title, QStringLiteral("Edit Image Element"));

    const NodeId clip = Find(f.Tree(), "v.rm");
    const QPoint at = f.view->visualRect(f.view->Model().IndexOf(clip)).center();
    auto dbl = AnswerNextModal([&](QWidget* modal) {
        title = modal->windowTitle();
        QVERIFY(ClickButton(modal, QDialogButtonBox::Cancel));
    });
    // The single click selects the clip, and the double-click then edits what is selected. The
    // dialog's title follows the node's kind, so it tells which node was edited.
    QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(f.view->viewport(), Qt::LeftButton, {}, at);
    QVERIFY(WaitAnswered(dbl));
    QCOMPARE(title, QStringLiteral("Edit RealMedia Element"));
    QVERIFY(!f.doc.IsModified());

    // On a container the double-click keeps its own meaning and opens nothing.
    const NodeId seq = Find(f.Tree(), "Sequence");
    const QPoint seqAt = f.view->visualRect(f.view->Model().IndexOf(seq)).center();
    ModalGuard guard;
    QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, seqAt);
    QTest::mouseDClick(f.view->viewport(), Qt::LeftButton, {}, seqAt);
    QCOMPARE(guard.Count(), 0);
    // The sample is loaded fully expanded, so the one double-click on a container leaves it
    // collapsed, in the view and in the tree.
    QVERIFY(!f.view->isExpanded(f.view->Model().IndexOf(seq)));
    QVERIFY(!f.Tree().IsExpanded(seq));
}

void TestKelvaneView::scriptCommandUpdatesWorkingCopy() {
    Fixture f;
    f.Load(BuildSample);
    QCOMPARE(f.view->Indent(), 3);
    QVERIFY(f.view->Verbose());
    QVERIFY(f.view->GenerateMetafile());

    // The level is typed and then the dialog cancelled: the view must take values over on OK, not
    // while they are entered.
    auto cancel = AnswerNextModal([](QWidget* modal) {
        TypeInto(FieldForLabel(modal, QStringLiteral("&Indent Level:")), QStringLiteral("7"));
        QVERIFY(ClickButton(modal, QDialogButtonBox::Cancel));
    });
    f.commands->OnCommand(ID_SETTINGS_SCRIPT);
    QVERIFY(WaitAnswered(cancel));
    QCOMPARE(f.view->Indent(), 3);

    auto ok = AnswerNextModal([](QWidget* modal) {
        QCOMPARE(modal->windowTitle(), QStringLiteral("Define Script Output"));
        TypeInto(FieldForLabel(modal, QStringLiteral("&Indent Level:")), QStringLiteral("25"));
        // Both boxes start checked, in line with the three values compared at the start, so one
        // click turns each of them off.
        QVERIFY(ClickButton(modal, QStringLiteral("Generate &Metafile")));
        QVERIFY(ClickButton(modal, QStringLiteral("Generate &Verbose Output")));
        QVERIFY(ClickButton(modal, QDialogButtonBox::Ok));
    });
    f.commands->OnCommand(ID_SETTINGS_SCRIPT);
    QVERIFY(WaitAnswered(ok));
    QCOMPARE(f.view->Indent(), 25);
    QVERIFY(!f.view->Verbose());
    QVERIFY(!f.view->GenerateMetafile());

    // A new view starts from what the dialog stored.
    CKelvaneDoc doc2;
    DocumentEditor editor2(doc2);
    // Has its own document and editor and shares only the settings store with the first view, so
    // the values it starts with must have been written there.
    CKelvaneView second(editor2, f.settings.Store(), f.chooser);
    QCOMPARE(second.Indent(), 25);
    QVERIFY(!second.GenerateMetafile());
}

void TestKelvaneView::durationsCommandUpdatesWorkingCopy() {
    Fixture f;
    f.Load(BuildSample);
    QCOMPARE(f.view->TextDuration(), 10000u);
    QCOMPARE(f.view->ImageDuration(), 10000u);
    auto ok = AnswerNextModal([](QWidget* modal) {
        QCOMPARE(modal->windowTitle(), QStringLiteral("Set Default Durations"));
        TypeInto(FieldForLabel(modal, QStringLiteral("&Text:")), QStringLiteral("250"));
        TypeInto(FieldForLabel(modal, QStringLiteral("&Image:")), QStringLiteral("4500"));
        QVERIFY(ClickButton(modal, QDialogButtonBox::Ok));
    });
    f.commands->OnCommand(ID_SETTINGS_DURATIONS);
    QVERIFY(WaitAnswered(ok));
    QCOMPARE(f.view->TextDuration(), 250u);
    QCOMPARE(f.view->ImageDuration(), 4500u);

    f.Click("Body");
    f.chooser.QueueAccept(QStringLiteral("/m/t.txt"));
    f.commands->OnCommand(ID_INSERT_TEXT);
    f.chooser.QueueAccept(QStringLiteral("/m/i.gif"));
    f.commands->OnCommand(ID_INSERT_IMAGE);
    const NodeId body = GetBodyNode(f.Tree());
    // The Body held two children and stays selected after each insertion, so the text lands in row
    // 2 and the image in row 3. Each takes the duration the dialog has just set.
    QCOMPARE(f.Tree().Data(f.Tree().Child(body, 2)), 250u);
    QCOMPARE(f.Tree().Data(f.Tree().Child(body, 3)), 4500u);

    // Stored zeros stay zero: only a missing key gives the default.
    f.settings.Store().WriteProfileInt("Duration", "Text", 0);
    CKelvaneDoc doc2;
    DocumentEditor editor2(doc2);
    CKelvaneView second(editor2, f.settings.Store(), f.chooser);
    QCOMPARE(second.TextDuration(), 0u);
    QCOMPARE(second.ImageDuration(), 4500u);
}

void TestKelvaneView::modelTesterWhileEditing() {
    Fixture f;
    // Qt's tester listens to the model's signals and checks rows, parents and indexes around each
    // change; a broken rule fails the running test. It is attached before loading so that the
    // resets are covered as well.
    QAbstractItemModelTester tester(f.view->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    f.Load(BuildSample);
    f.Click("Sequence");
    f.commands->OnCommand(ID_INSERT_PARALLEL);
    f.chooser.QueueAccept(QStringLiteral("/m/a.rt"));
    f.commands->OnCommand(ID_INSERT_REALTEXT);
    f.Click("main - a.rt");
    f.commands->OnCommand(ID_INSERT_ANCHOR);
    // The new Anchor does not take the selection, so this removes the clip "main - a.rt" and not
    // the Anchor. It deletes a node that has siblings on both sides.
    f.commands->OnCommand(ID_EDIT_DELETE);
    f.Click("Anchor");
    f.commands->OnCommand(ID_EDIT_DELETE);
    f.Click("main : fill");
    f.commands->OnCommand(ID_EDIT_DELETE);
    f.commands->OnCommand(ID_VIEW_EXPAND_ALL);
    f.doc.OnNewDocument();
    f.view->OnInitialUpdate();
    f.Load(BuildSample);
    // Ten is the size of the sample alone: the last load replaces all that the edits and the new
    // document left.
    QCOMPARE(f.Tree().NodeCount(), size_t(10));
}

void TestKelvaneView::deepTree() {
    // A presentation 10,000 levels deep loads, expands, takes a node at the bottom and gives
    // its subtree up again.
    Fixture f;
    f.Load([](PresentationTree& t) {
        BuildInitialTree(t);
        NodeId n = GetBodyNode(t);
        // Each Sequence goes into the one before. The Body is at depth 1, so the Sequences take
        // the depths 2 to 10001 and the text 10002. Code that recursed once per level would need
        // thousands of nested calls to load, search or delete this tree.
        for (int i = 0; i < 10000; ++i)
            n = t.AppendChild(n, N(NodeKind::Sequence, "Sequence"));
        t.AppendChild(n, N(NodeKind::Text, "deep.txt", 1000));
    });
    const NodeId bottom = Find(f.Tree(), "deep.txt");
    QCOMPARE(f.Tree().Depth(bottom), 10002u);
    QVERIFY(f.view->isExpanded(f.view->Model().IndexOf(f.Tree().Parent(bottom))));
    // Selected by id and not by a click: at 46 pixels a level the line would start some 460,000
    // pixels to the right.
    f.view->SelectNode(bottom);
    f.commands->OnCommand(ID_INSERT_SEQUENCE);
    // The selection is a clip, so the Sequence becomes its next sibling at the same depth.
    QCOMPARE(f.Tree().Label(f.Tree().NextSibling(bottom)), std::string("Sequence"));
    f.commands->OnCommand(ID_VIEW_EXPAND_ALL);
    // Deleting the topmost Sequence takes the whole chain with it, the text and the added Sequence
    // included, and the four fixed nodes remain.
    f.view->SelectNode(f.Tree().FirstChild(GetBodyNode(f.Tree())));
    f.commands->OnCommand(ID_EDIT_DELETE);
    QCOMPARE(f.Tree().NodeCount(), size_t(4));
    QVERIFY(!f.Tree().HasChildren(GetBodyNode(f.Tree())));
}

void TestKelvaneView::doubleClickAnywhereEditsTheSelection_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("on the node") << "node";
    QTest::newRow("right of its label") << "line end";
    QTest::newRow("in the branch area") << "branch";
    QTest::newRow("below the last line") << "empty";
}

void TestKelvaneView::doubleClickAnywhereEditsTheSelection() {
    QFETCH(QString, where);
    Fixture f;
    f.Load(BuildSample);
    const NodeId clip = Find(f.Tree(), "v.rm");
    // Selected beforehand, because the row below the last line gives the click no node to select.
    // What is edited is the current selection, wherever the double-click lands.
    f.view->SelectNode(clip);
    const QRect line = f.view->visualRect(f.view->Model().IndexOf(clip));
    // The other places are derived from the clip's line. Ten pixels left of it is still inside the
    // 46 pixels of one indentation step. Six pixels above the bottom edge is below the tree as
    // long as the viewport is taller than the ten lines, 200 pixels.
    QPoint at = line.center();
    if (where == QLatin1String("line end"))
        at = QPoint(f.view->viewport()->width() - 4, line.center().y());
    else if (where == QLatin1String("branch"))
        at = QPoint(line.left() - 10, line.center().y());
    else if (where == QLatin1String("empty"))
        at = QPoint(40, f.view->viewport()->height() - 6);
    QString title;
    auto dbl = AnswerNextModal([&](QWidget* modal) {
        title = modal->windowTitle();
        QVERIFY(ClickButton(modal, QDialogButtonBox::Cancel));
    });
    // Comes first as it would from a real mouse. On the empty area this click must leave the
    // selection alone, or no clip would be left to edit.
    QTest::mouseClick(f.view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(f.view->viewport(), Qt::LeftButton, {}, at);
    QVERIFY(WaitAnswered(dbl));
    QCOMPARE(title, QStringLiteral("Edit RealMedia Element"));
}

void TestKelvaneView::keypadEnterEdits() {
    Fixture f;
    f.Load(BuildSample);
    f.Click("main - b.gif");
    QString title;
    auto enter = AnswerNextModal([&](QWidget* modal) {
        title = modal->windowTitle();
        QVERIFY(ClickButton(modal, QDialogButtonBox::Cancel));
    });
    // Qt reports the keypad's key as Key_Enter with the keypad modifier and the main one as
    // Key_Return, so a handler that knows just one of them would miss the other.
    QTest::keyClick(f.view.get(), Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(WaitAnswered(enter));
    QCOMPARE(title, QStringLiteral("Edit Image Element"));
}

void TestKelvaneView::noTooltips() {
    Fixture f;
    f.Load(BuildSample);
    int nodes = 0;
    f.Tree().ForEachInSubtree(f.Tree().Root(), [&](NodeId n, uint32_t) {
        ++nodes;
        const QModelIndex i = f.view->Model().IndexOf(n);
        QVERIFY(!f.view->Model().data(i, Qt::DisplayRole).toString().isEmpty());
        QVERIFY(!f.view->Model().data(i, Qt::ToolTipRole).isValid());
    });
    // Proves that the walk went through the whole sample; without the count, a walk over no nodes
    // would pass.
    QCOMPARE(nodes, 10);
}

void TestKelvaneView::loadedEmptyContainerShowsCollapsedWithItsFirstChild() {
    Fixture f;
    f.Load([](PresentationTree& t) {
        BuildInitialTree(t);
        const NodeId body = GetBodyNode(t);
        t.AppendChild(body, N(NodeKind::Sequence, "Sequence"));
        // Both containers are loaded without children, so there is nothing to expand in them at
        // that time. The test is about what happens when they get their first child later.
        t.AppendChild(body, N(NodeKind::Parallel, "Parallel Streams"));
    });
    const NodeId body = GetBodyNode(f.Tree());
    const NodeId seq = Find(f.Tree(), "Sequence");
    const NodeId par = Find(f.Tree(), "Parallel Streams");
    QVERIFY(f.view->isExpanded(f.view->Model().IndexOf(body)));
    f.Click(seq);
    f.commands->OnCommand(ID_INSERT_PARALLEL);
    f.chooser.QueueAccept(QStringLiteral("/m/a.txt"));
    // Click works out the line's position anew, which matters here: the insertion before may have
    // changed the lines above this one.
    f.Click(par);
    f.commands->OnCommand(ID_INSERT_TEXT);
    // One container got a container and the other a clip. Both must stay closed, in the view and
    // in the tree's flag.
    for (NodeId container : {seq, par}) {
        QCOMPARE(f.Tree().ChildCount(container), 1u);
        QVERIFY(!f.view->isExpanded(f.view->Model().IndexOf(container)));
        QVERIFY(!f.Tree().IsExpanded(container));
    }
    // The Body keeps showing what it holds.
    QVERIFY(f.view->isExpanded(f.view->Model().IndexOf(body)));
}

QTEST_MAIN(TestKelvaneView)
#include "tst_kelvane_view.moc"
