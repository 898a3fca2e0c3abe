// Long seeded random sequences of every kind of change, pushed as commands on the editor's
// undo stack, with every item model over the tree checked by QAbstractItemModelTester on the
// way, the presentation model and the view's shown-row counts compared with the tree after
// every step, and the saved bytes compared after undoing to the start and redoing to the end.
#include <QAbstractItemModelTester>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "../support/random_edits.h"
#include "app/main_frame.h"
#include "edit/document_editor.h"
#include "model/archive.h"
#include "model/compound_file.h"
#include "model/tree_ops.h"
#include "support/shell_fixture.h"
#include "support/shown_by_walk.h"
#include "view/kelvane_view.h"
#include "view/presentation_model.h"
#include "view/problems_dock.h"
#include "view/timeline_dock.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {

// What a save writes: the document stream, the other streams of the file (the summary
// texts), and the region list on its own.
struct SavedBytes {
    std::string stream;
    std::string otherStreams;
    std::string regions;
    bool operator==(const SavedBytes&) const = default;
};

SavedBytes Saved(CKelvaneDoc& doc) {
    SavedBytes s;
    ArchiveWriter w;
    CompoundFileStorage storage;
    doc.Serialize(w, storage);
    s.stream = w.Bytes();
    for (const std::string& name : storage.StreamNames()) {
        s.otherStreams += name;
        s.otherStreams += '\0';
        s.otherStreams += *storage.FindStream(name);
        s.otherStreams += '\0';
    }
    ArchiveWriter r;
    doc.Regions().Store(r);
    s.regions = r.Bytes();
    return s;
}

} // namespace

class TestRandomEditCommands : public QObject {
    Q_OBJECT
  private slots:
    void modelsFollowRandomCommandsUndoneAndRedone();

  private:
    // The presentation model and the view's counts against the tree as it is now.
    static void CheckAgainstTree(CKelvaneView& view);
};

void TestRandomEditCommands::CheckAgainstTree(CKelvaneView& view) {
    const PresentationTree& t = view.Tree();
    PresentationModel& model = view.Model();
    QCOMPARE(model.rowCount(), t.Empty() ? 0 : 1);
    t.ForEachInSubtree(t.Root(), [&](NodeId n, uint32_t) {
        const QModelIndex index = model.IndexOf(n);
        QVERIFY(index.isValid());
        QCOMPARE(model.NodeOf(index), n);
        QCOMPARE(model.rowCount(index), static_cast<int>(t.ChildCount(n)));
        for (uint32_t r = 0; r < t.ChildCount(n); ++r)
            QCOMPARE(model.NodeOf(model.index(static_cast<int>(r), 0, index)), t.Child(n, r));
    });
    const ShownRows& rows = view.Rows();
    const std::vector<NodeId> shown = ShownByWalk(t);
    QCOMPARE(rows.Total(), static_cast<uint32_t>(shown.size()));
    for (uint32_t r = 0; r < shown.size(); ++r) {
        QCOMPARE(rows.NodeAt(r), shown[r]);
        QCOMPARE(rows.RowOf(shown[r]), static_cast<int64_t>(r));
    }
    QCOMPARE(rows.NodeAt(static_cast<uint32_t>(shown.size())), kNoNode);
}

void TestRandomEditCommands::modelsFollowRandomCommandsUndoneAndRedone() {
    constexpr int kSteps = 1000;
    for (uint32_t seed : {1u, 2u, 3u}) {
        ShellFixture f;
        f.StartNew();
        CMainFrame& frame = f.Frame();
        CKelvaneView& view = frame.View();
        CKelvaneDoc& doc = frame.Document();
        PresentationTree& tree = view.Tree();
        QAbstractItemModelTester treeTester(&view.Model(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester problemsTester(
            &frame.Problems().Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester timelineTester(
            &frame.Timeline().Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        kelvane::testing::RandomEdits edits(seed);
        edits.BuildPresentation(doc, 60);
        frame.Editor().Reset();
        view.expandAll();
        CheckAgainstTree(view);
        QUndoStack& stack = frame.Editor().Stack();
        std::vector<SavedBytes> states{Saved(doc)};

        while (stack.count() < kSteps) {
            auto change = edits.Next(doc);
            if (!change)
                continue;
            if (!frame.Editor().Push(std::make_unique<DocumentCommand>(doc, std::move(change),
                                                                       QStringLiteral("Step"))))
                continue;
            states.push_back(Saved(doc));
            // The view's expanded flags change between the steps too.
            if (edits.Chance(20)) {
                std::vector<NodeId> all;
                tree.ForEachInSubtree(tree.Root(), [&](NodeId n, uint32_t) { all.push_back(n); });
                const QModelIndex index =
                    view.Model().IndexOf(all[edits.Below(static_cast<uint32_t>(all.size()))]);
                view.setExpanded(index, !view.isExpanded(index));
            }
            CheckAgainstTree(view);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("seed %1, step %2").arg(seed).arg(stack.count())));
            // Now and then a few steps back and on again.
            if (edits.Chance(5)) {
                for (int back = 1 + static_cast<int>(edits.Below(5)); back > 0 && stack.canUndo();
                     --back) {
                    stack.undo();
                    CheckAgainstTree(view);
                }
                QVERIFY(Saved(doc) == states[static_cast<size_t>(stack.index())]);
                while (stack.canRedo()) {
                    stack.redo();
                    CheckAgainstTree(view);
                }
                QVERIFY(Saved(doc) == states.back());
            }
        }

        while (stack.canUndo()) {
            stack.undo();
            CheckAgainstTree(view);
            QVERIFY2(
                Saved(doc) == states[static_cast<size_t>(stack.index())],
                qPrintable(QStringLiteral("seed %1, undone to %2").arg(seed).arg(stack.index())));
        }
        QVERIFY(Saved(doc) == states.front());
        while (stack.canRedo()) {
            stack.redo();
            CheckAgainstTree(view);
            QVERIFY2(
                Saved(doc) == states[static_cast<size_t>(stack.index())],
                qPrintable(QStringLiteral("seed %1, redone to %2").arg(seed).arg(stack.index())));
        }
        QVERIFY(Saved(doc) == states.back());
    }
}

QTEST_MAIN(TestRandomEditCommands)
#include "tst_random_edit_commands.moc"
