// The Edit menu over the document's undo stack: Undo and Redo with their texts and keys, the
// modified state following the clean state through saves, the History dock, and Cut, Copy,
// Paste and Duplicate through the system clipboard.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QUndoView>

#include "app/command_ids.h"
#include "app/command_table.h"
#include "edit/document_editor.h"
#include "model/node_clipboard.h"
#include "model/tree_ops.h"
#include "support/modal.h"
#include "support/shell_fixture.h"
#include "view/kelvane_view.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {

NodeId FindLabel(const PresentationTree& t, const std::string& label) {
    NodeId found = kNoNode;
    t.ForEachInSubtree(t.Root(), [&](NodeId n, uint32_t) {
        if (found == kNoNode && t.Label(n) == label)
            found = n;
    });
    return found;
}

} // namespace

class TestEditCommands : public QObject {
    Q_OBJECT
  private slots:
    void undoRedoFollowTheStackAndTheCleanState();
    void historyDockGoesBackToAnEntry();
    void copyPasteCutDuplicate();
    void pasteRefusedWithAReason();
    void pasteIntoAnotherDocument();

  private:
    static void Run(ShellFixture& f, int id) {
        f.Frame().UpdateCommands();
        QAction* a = f.Frame().Commands().Action(id);
        QVERIFY(a);
        QVERIFY2(a->isEnabled(), qPrintable(QString::number(id)));
        a->trigger();
    }
    static bool Enabled(ShellFixture& f, int id) {
        f.Frame().UpdateCommands();
        return f.Frame().Commands().Action(id)->isEnabled();
    }
};

void TestEditCommands::undoRedoFollowTheStackAndTheCleanState() {
    ShellFixture f;
    f.StartNew();
    CKelvaneView& view = f.Frame().View();
    QUndoStack& stack = f.Frame().Editor().Stack();
    PresentationTree& tree = view.Tree();
    QVERIFY(!Enabled(f, ID_EDIT_UNDO));
    QVERIFY(!Enabled(f, ID_EDIT_REDO));
    QCOMPARE(f.Frame().Commands().Action(ID_EDIT_UNDO)->text(), QStringLiteral("&Undo"));
    QStringList keys;
    for (const QKeySequence& k : f.Frame().Commands().Action(ID_EDIT_REDO)->shortcuts())
        keys << k.toString(QKeySequence::PortableText);
    QCOMPARE(keys, (QStringList{"Ctrl+Shift+Z", "Ctrl+Y"}));

    view.SelectNode(GetBodyNode(tree));
    Run(f, ID_INSERT_SEQUENCE);
    QCOMPARE(stack.count(), 1);
    QVERIFY(f.Frame().Document().IsModified());
    QVERIFY(f.Frame().isWindowModified());
    f.Frame().UpdateCommands();
    QCOMPARE(f.Frame().Commands().Action(ID_EDIT_UNDO)->text(),
             QStringLiteral("&Undo Insert Sequence"));

    // Saved: clean. Undone past the save: modified; redone to it: clean again.
    QVERIFY(f.SaveTo(f.Path(QStringLiteral("a.sms"))));
    QVERIFY(!f.Frame().Document().IsModified());
    QVERIFY(!f.Frame().isWindowModified());
    const QStringList saved = f.TreeDump();
    Run(f, ID_EDIT_UNDO);
    QCOMPARE(tree.ChildCount(GetBodyNode(tree)), 0u);
    QVERIFY(f.Frame().Document().IsModified());
    QVERIFY(f.Frame().isWindowModified());
    f.Frame().UpdateCommands();
    QCOMPARE(f.Frame().Commands().Action(ID_EDIT_REDO)->text(),
             QStringLiteral("&Redo Insert Sequence"));
    Run(f, ID_EDIT_REDO);
    QCOMPARE(f.TreeDump(), saved);
    QVERIFY(!f.Frame().Document().IsModified());
    QVERIFY(!f.Frame().isWindowModified());

    // New empties the stack.
    f.StartNew();
    QCOMPARE(stack.count(), 0);
    QVERIFY(!Enabled(f, ID_EDIT_UNDO));
}

void TestEditCommands::historyDockGoesBackToAnEntry() {
    ShellFixture f;
    f.StartNew();
    CKelvaneView& view = f.Frame().View();
    PresentationTree& tree = view.Tree();
    const QStringList start = f.TreeDump();
    for (int i = 0; i < 3; ++i) {
        view.SelectNode(GetBodyNode(tree));
        Run(f, ID_INSERT_PARALLEL);
    }
    QVERIFY(f.Frame().HistoryDock()->isHidden());
    Run(f, ID_VIEW_HISTORY);
    QVERIFY(!f.Frame().HistoryDock()->isHidden());
    auto* history = f.Frame().HistoryDock()->findChild<QUndoView*>();
    QVERIFY(history);
    QCOMPARE(history->model()->rowCount(), 4); // the empty state and three steps
    history->setCurrentIndex(history->model()->index(0, 0));
    QCOMPARE(f.Frame().Editor().Stack().index(), 0);
    QCOMPARE(f.TreeDump(), start);
    QVERIFY(!f.Frame().Document().IsModified());
}

void TestEditCommands::copyPasteCutDuplicate() {
    ShellFixture f;
    f.StartNew();
    CKelvaneView& view = f.Frame().View();
    PresentationTree& tree = view.Tree();
    QUndoStack& stack = f.Frame().Editor().Stack();
    QGuiApplication::clipboard()->clear();
    view.SelectNode(GetBodyNode(tree));
    QVERIFY(!Enabled(f, ID_EDIT_PASTE));
    Run(f, ID_INSERT_SEQUENCE);
    const NodeId seq = tree.FirstChild(GetBodyNode(tree));
    view.SelectNode(seq);
    Run(f, ID_INSERT_PARALLEL);

    // The four fixed nodes cannot be cut or copied.
    for (NodeId fixed : {tree.Root(), GetHeaderNode(tree), GetBodyNode(tree),
                         tree.FirstChild(GetHeaderNode(tree))}) {
        view.SelectNode(fixed);
        QVERIFY(!Enabled(f, ID_EDIT_CUT));
        QVERIFY(!Enabled(f, ID_EDIT_COPY));
        QVERIFY(!Enabled(f, ID_EDIT_DUPLICATE));
    }

    view.SelectNode(seq);
    Run(f, ID_EDIT_COPY);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data->hasFormat(QString::fromLatin1(kNodesMimeType)));
    QVERIFY(data->text().startsWith(QStringLiteral("<seq>\n")));
    QCOMPARE(stack.count(), 2); // copying changes nothing

    view.SelectNode(GetBodyNode(tree));
    Run(f, ID_EDIT_PASTE);
    QCOMPARE(stack.count(), 3);
    QCOMPARE(stack.undoText(), QStringLiteral("Paste"));
    QCOMPARE(tree.ChildCount(GetBodyNode(tree)), 2u);
    const NodeId pasted = tree.LastChild(GetBodyNode(tree));
    QCOMPARE(view.SelectedNode(), pasted);
    QCOMPARE(tree.Kind(tree.FirstChild(pasted)), NodeKind::Parallel);

    // Cut: copy and delete, one step.
    Run(f, ID_EDIT_CUT);
    QCOMPARE(stack.count(), 4);
    QCOMPARE(tree.ChildCount(GetBodyNode(tree)), 1u);
    Run(f, ID_EDIT_UNDO);
    QCOMPARE(tree.ChildCount(GetBodyNode(tree)), 2u);
    QCOMPARE(tree.LastChild(GetBodyNode(tree)), pasted);

    // Duplicate: right after the node, one step.
    view.SelectNode(seq);
    Run(f, ID_EDIT_DUPLICATE);
    QCOMPARE(tree.ChildCount(GetBodyNode(tree)), 3u);
    QCOMPARE(tree.Row(view.SelectedNode()), 1u);
    QCOMPARE(stack.undoText(), QStringLiteral("Duplicate"));
    Run(f, ID_EDIT_UNDO);
    QCOMPARE(tree.ChildCount(GetBodyNode(tree)), 2u);
}

void TestEditCommands::pasteRefusedWithAReason() {
    ShellFixture f;
    f.StartNew();
    CKelvaneView& view = f.Frame().View();
    PresentationTree& tree = view.Tree();
    view.SelectNode(GetBodyNode(tree));
    Run(f, ID_INSERT_SEQUENCE);
    view.SelectNode(tree.FirstChild(GetBodyNode(tree)));
    Run(f, ID_EDIT_COPY);
    const QStringList before = f.TreeDump();
    view.SelectNode(GetHeaderNode(tree));
    auto answer = AnswerNextModal([](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        QVERIFY(box);
        QCOMPARE(box->text(), QString::fromLatin1(kRefuseBodyIntoHeader));
        box->accept();
    });
    Run(f, ID_EDIT_PASTE);
    QVERIFY(WaitAnswered(answer));
    QCOMPARE(f.TreeDump(), before);
    QCOMPARE(f.Frame().Editor().Stack().count(), 1);
}

void TestEditCommands::pasteIntoAnotherDocument() {
    ShellFixture f;
    f.StartNew();
    CKelvaneView& view = f.Frame().View();
    PresentationTree& tree = view.Tree();
    view.SelectNode(GetBodyNode(tree));
    Run(f, ID_INSERT_SEQUENCE);
    view.SelectNode(tree.FirstChild(GetBodyNode(tree)));
    Run(f, ID_EDIT_COPY);
    // What another process reads from the system clipboard: the bytes alone.
    const QByteArray bytes =
        QGuiApplication::clipboard()->mimeData()->data(QString::fromLatin1(kNodesMimeType));
    CopiedNodes copied;
    std::string error;
    QVERIFY(DecodeCopiedNodes(std::string_view(bytes.constData(), size_t(bytes.size())), copied,
                              error));
    QCOMPARE(copied.nodes.size(), size_t(1));

    // After New, the clipboard still pastes.
    f.Frame().Editor().MarkSaved();
    f.StartNew();
    view.SelectNode(GetBodyNode(tree));
    Run(f, ID_EDIT_PASTE);
    QCOMPARE(tree.ChildCount(GetBodyNode(tree)), 1u);
    QCOMPARE(tree.Kind(tree.FirstChild(GetBodyNode(tree))), NodeKind::Sequence);
    QCOMPARE(FindLabel(tree, "Sequence"), tree.FirstChild(GetBodyNode(tree)));
}

QTEST_MAIN(TestEditCommands)
#include "tst_edit_commands.moc"
