// The tree adapter and the node pictures.
#include <QAbstractItemModelTester>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "model/archive.h"
#include "model/document.h"
#include "model/tree_archive.h"
#include "model/tree_ops.h"
#include "view/node_pictures.h"
#include "view/presentation_model.h"

using namespace kelvane;

namespace {

// The data comes last here, unlike in the struct, so that it can be left out and default to 0.
PresentationNode N(NodeKind k, const char* label, uint32_t data = 0) {
    return {k, data, label};
}

// Every node's index leads back to the node, and index(row, parent) agrees with the tree.
void CheckIndexesAgree(const PresentationModel& model) {
    const PresentationTree& tree = model.Tree();
    // An empty tree has no root to walk from, so the top-level row count is all there is to
    // compare.
    if (tree.Empty()) {
        QCOMPARE(model.rowCount(), 0);
        return;
    }
    // A failed check returns from this lambda only: the test is marked as failed, but the walk and
    // the calling test go on.
    tree.ForEachInSubtree(tree.Root(), [&](NodeId n, uint32_t) {
        const QModelIndex i = model.IndexOf(n);
        QVERIFY(i.isValid());
        QCOMPARE(model.NodeOf(i), n);
        QCOMPARE(static_cast<uint32_t>(i.row()), tree.Row(n));
        QCOMPARE(model.index(i.row(), 0, model.parent(i)), i);
        QCOMPARE(model.rowCount(i), static_cast<int>(tree.ChildCount(n)));
        // For the root, both sides have to be the invalid index.
        QCOMPARE(model.parent(i), model.IndexOf(tree.Parent(n)));
    });
}

} // namespace

// Qt Test pairs a slot ending in _data with the test of the same name: it supplies the rows and is
// not run as a test itself.
class TestPresentationModel : public QObject {
    Q_OBJECT
  private slots:
    void modelStaysConsistentThroughEdits();
    void loadIsOneReset();
    void dataShowsLabelAndPicture();
    void expandedFlagIsSignalled();
    void onlyChildlessClipsNeverHaveChildren();
    void pictureStrip();
    void pictureColourGroups_data();
    void pictureColourGroups();
};

void TestPresentationModel::modelStaysConsistentThroughEdits() {
    PresentationTree tree;
    PresentationModel model(tree);
    // Attached while the tree is still empty, so it also checks the signals for the very first
    // insertions. In QtTest mode a broken model rule fails the running test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    BuildInitialTree(tree);
    const NodeId body = GetBodyNode(tree);
    const NodeId seq = tree.AppendChild(body, N(NodeKind::Sequence, "Sequence"));
    const NodeId a = tree.AppendChild(seq, N(NodeKind::RealText, "a.rt"));
    const NodeId c = tree.AppendChild(seq, N(NodeKind::RealText, "c.rt"));
    const NodeId b = tree.InsertAfter(a, N(NodeKind::RealText, "b.rt"));
    tree.InsertAt(seq, 0, N(NodeKind::Image, "first.gif"));
    const NodeId par = tree.AppendChild(body, N(NodeKind::Parallel, "Parallel Elements"));
    tree.AppendChild(par, N(NodeKind::Text, "t.txt"));
    CheckIndexesAgree(model);
    // The Sequence now holds first.gif 0, a 1, b 2, c 3: b went in after a, and first.gif then
    // pushed them all down by one.
    QCOMPARE(model.IndexOf(b).row(), 2);
    QCOMPARE(model.IndexOf(c).row(), 3);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    tree.SetLabel(b, "v - b.rt");
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.IndexOf(b));

    // Removing a middle child renumbers the later ones; removing a subtree removes one row.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    tree.Remove(a);
    CheckIndexesAgree(model);
    QCOMPARE(model.IndexOf(b).row(), 1);
    tree.Remove(seq);
    // One signal for a and one for the Sequence. The three children still inside the Sequence go
    // with it and send none of their own; otherwise the count would be 5.
    QCOMPARE(removed.count(), 2);
    CheckIndexesAgree(model);
    QCOMPARE(model.rowCount(model.IndexOf(body)), 1);

    // Ids of removed nodes are reused; the model must show the new node, not the old one.
    const NodeId reused = tree.AppendChild(body, N(NodeKind::Anchor, "Anchor"));
    CheckIndexesAgree(model);
    QCOMPARE(model.data(model.IndexOf(reused)).toString(), QStringLiteral("Anchor"));

    tree.Clear();
    CheckIndexesAgree(model);
    QCOMPARE(model.rowCount(), 0);
    // The id of a removed node must give an invalid index, not one that points at nothing.
    QVERIFY(!model.IndexOf(body).isValid());
}

// The source has 50 nested Sequences and 50 clips side by side, so a load that signalled its rows
// one by one would show up clearly in the counts.
void TestPresentationModel::loadIsOneReset() {
    PresentationTree source;
    BuildInitialTree(source);
    const NodeId body = GetBodyNode(source);
    NodeId deep = body;
    for (int i = 0; i < 50; ++i)
        deep = source.AppendChild(deep, N(NodeKind::Sequence, "Sequence"));
    for (int i = 0; i < 50; ++i)
        source.AppendChild(body, N(NodeKind::Image, "x.gif", 5000));
    ArchiveWriter w;
    SaveTreeRecords(source, w);

    PresentationTree tree;
    PresentationModel model(tree);
    // The target already holds nodes, so the bulk change covers a removal as well as the load.
    BuildInitialTree(tree);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy expanded(&model, &PresentationModel::nodeExpandedChanged);

    // Has to come before Clear(), and EndBulkChange() after the load: everything between the two
    // reaches the views as one reset instead of row signals.
    model.BeginBulkChange();
    QVERIFY(model.InBulkChange());
    tree.Clear();
    ArchiveReader r(w.Bytes());
    LoadTreeRecords(tree, r, GetProgramVersion());
    model.EndBulkChange();

    QCOMPARE(reset.count(), 1);
    QCOMPARE(inserted.count(), 0);
    // Expanded flags set while loading must stay silent too, since the indexes they would name
    // belong to a model about to be reset.
    QCOMPARE(expanded.count(), 0);
    QCOMPARE(tree.NodeCount(), source.NodeCount());
    CheckIndexesAgree(model);
}

void TestPresentationModel::dataShowsLabelAndPicture() {
    PresentationTree tree;
    PresentationModel model(tree);
    BuildInitialTree(tree);
    // The label is stored as UTF-8, where the two bytes C3 A9 are a single é; the model has to
    // decode it as such or two characters would appear.
    const NodeId clip =
        tree.AppendChild(GetBodyNode(tree), N(NodeKind::Image, "main - Caf\xc3\xa9.gif", 10000));
    const QModelIndex i = model.IndexOf(clip);
    QCOMPARE(model.data(i).toString(), QString::fromUtf8("main - Café.gif"));
    QCOMPARE(model.columnCount(i), 1);
    QVERIFY(model.flags(i).testFlag(Qt::ItemIsSelectable));

    const QIcon icon = model.data(i, Qt::DecorationRole).value<QIcon>();
    const QSize size(NodePictures::kPictureWidth, NodePictures::kPictureHeight);
    // The icon's images are converted to this one's format below, because QImage compares images
    // of different formats as unequal.
    const QImage expected = NodePictures::Picture(static_cast<int>(NodeKind::Image)).toImage();
    // The same picture selected and unselected.
    QCOMPARE(icon.pixmap(size, QIcon::Normal).toImage().convertToFormat(expected.format()),
             expected);
    // QIcon may derive a tinted picture for the selected state when it is given none, so the model
    // has to supply that state itself.
    QCOMPARE(icon.pixmap(size, QIcon::Selected).toImage().convertToFormat(expected.format()),
             expected);
    // Without this, one and the same picture for all kinds would pass the two comparisons above.
    QVERIFY(icon.pixmap(size).toImage().convertToFormat(expected.format()) !=
            NodePictures::Picture(static_cast<int>(NodeKind::Text)).toImage());
}

// The signal carries the node's index and the new state. The first call signals because the body
// starts out expanded.
void TestPresentationModel::expandedFlagIsSignalled() {
    PresentationTree tree;
    PresentationModel model(tree);
    BuildInitialTree(tree);
    const NodeId body = GetBodyNode(tree);
    QSignalSpy spy(&model, &PresentationModel::nodeExpandedChanged);
    tree.SetExpanded(body, false);
    tree.SetExpanded(body, false); // unchanged: no second signal
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toModelIndex(), model.IndexOf(body));
    QCOMPARE(spy.at(0).at(1).toBool(), false);
}

void TestPresentationModel::onlyChildlessClipsNeverHaveChildren() {
    // The view keeps no expanded state for rows flagged as never having children; a clip
    // that holds children (as a foreign file may give it) and every container, even an
    // empty one, must stay expandable.
    PresentationTree tree;
    PresentationModel model(tree);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    BuildInitialTree(tree);
    const NodeId body = GetBodyNode(tree);
    const NodeId clip = tree.AppendChild(body, N(NodeKind::Image, "a.gif", 5000));
    const NodeId parentClip = tree.AppendChild(body, N(NodeKind::RealMedia, "b.rm"));
    tree.AppendChild(parentClip, N(NodeKind::Text, "inside.txt"));
    const NodeId emptySeq = tree.AppendChild(body, N(NodeKind::Sequence, "Sequence"));
    const NodeId anchor = tree.AppendChild(body, N(NodeKind::Anchor, "Anchor"));
    // The second column is the expected ItemNeverHasChildren flag: true only for the clip without
    // children.
    const struct {
        NodeId node;
        bool never;
    } cases[] = {{tree.Root(), false}, {body, false},     {clip, true},
                 {parentClip, false},  {emptySeq, false}, {anchor, false}};
    for (const auto& c : cases) {
        const Qt::ItemFlags f = model.flags(model.IndexOf(c.node));
        QVERIFY(f.testFlag(Qt::ItemIsSelectable));
        QCOMPARE(f.testFlag(Qt::ItemNeverHasChildren), c.never);
    }
    // Once its children are gone the clip is an ordinary clip again.
    tree.Remove(tree.FirstChild(parentClip));
    // The flag follows the current number of children; it is not fixed when the node is inserted.
    QVERIFY(model.flags(model.IndexOf(parentClip)).testFlag(Qt::ItemNeverHasChildren));
}

// The strip is a row of 28 x 16 cells, 448 / 28 = 16 of them, and picture k starts at x = k * 28,
// so picture 15 starts at 420.
void TestPresentationModel::pictureStrip() {
    const QPixmap strip = NodePictures::Strip();
    QCOMPARE(strip.size(), QSize(448, 16));
    const QImage s = strip.toImage();
    for (int k = 0; k < NodePictures::kPictureCount; ++k) {
        const QImage pic = NodePictures::Picture(k).toImage();
        QCOMPARE(pic.size(), QSize(28, 16));
        QCOMPARE(pic, s.copy(k * 28, 0, 28, 16));
    }
    // Pictures of one colour group still differ by their caption.
    QVERIFY(NodePictures::Picture(9).toImage() != NodePictures::Picture(10).toImage());
    QCOMPARE(QString::fromLatin1(NodePictures::Caption(13)), QStringLiteral("swa"));
    // 16 is one past the last kind and gets the placeholder caption.
    QCOMPARE(QString::fromLatin1(NodePictures::Caption(16)), QStringLiteral("?"));
}

void TestPresentationModel::pictureColourGroups_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("hueLow");
    QTest::addColumn<int>("hueHigh");
    // Green, cyan, magenta, yellow by hue; -1 means grey (no hue).
    const struct {
        int from, to, low, high;
    } groups[] = {{0, 2, 100, 140}, {3, 4, 170, 190}, {5, 8, 290, 310}, {9, 15, 45, 65}};
    // Both ends of a group are included, so kinds 0 to 15 get one row apiece, named after their
    // caption.
    for (const auto& g : groups)
        for (int k = g.from; k <= g.to; ++k)
            QTest::addRow("%s", NodePictures::Caption(k)) << k << g.low << g.high;
    // A kind outside the table must still give a picture, a grey one.
    QTest::addRow("unknown") << 42 << -1 << -1;
}

void TestPresentationModel::pictureColourGroups() {
    QFETCH(int, kind);
    QFETCH(int, hueLow);
    QFETCH(int, hueHigh);
    // A point inside the box, clear of the centred caption.
    const QColor c = NodePictures::Picture(kind).toImage().pixelColor(3, 8);
    QCOMPARE(c.alpha(), 255);
    // A negative bound marks the grey case; QColor::hue() returns -1 for a colour without hue, and
    // degrees from 0 to 359 otherwise.
    if (hueLow < 0) {
        QCOMPARE(c.hue(), -1);
        return;
    }
    QVERIFY2(c.hue() >= hueLow && c.hue() <= hueHigh, qPrintable(QString::number(c.hue())));
}

// The macro creates the application object before the tests run; QPixmap cannot be used without
// one.
QTEST_MAIN(TestPresentationModel)
#include "tst_presentation_model.moc"
