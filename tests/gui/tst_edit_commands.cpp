// The Edit menu over the document's undo stack: Undo and Redo with their texts and keys, the
// modified state following the clean state through saves, the History dock, and Cut, Copy,
// Paste and Duplicate through the system clipboard, also of what another process copied.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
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

// The argument that makes this program the copying side of the two-process test.
constexpr const char* kCopyNodesTo = "--copy-nodes-to";

// Run in a process of its own: a presentation with regions "main" and "side" and a Sequence
// whose two clips play in them; Edit > Copy on the Sequence, and every format the clipboard
// then holds written to path (name, bytes) as another program would read them. 0 on success.
int CopyNodesInOwnProcess(const QString& path) {
    ShellFixture f;
    f.Frame().ProcessCommandLine(QString());
    CKelvaneDoc& doc = f.Frame().Document();
    PresentationTree& tree = f.Frame().View().Tree();
    const NodeId header = GetHeaderNode(tree);
    doc.Regions().AddRegion(CSmilRegion("main", "", 0, 0, 100, 80, kNoColor, -1));
    tree.AppendChild(header, {NodeKind::Region, 0, "main"});
    doc.Regions().AddRegion(CSmilRegion("side", "meet", 20, 30, 60, 40, 0x00112233, 4));
    tree.AppendChild(header, {NodeKind::Region, 0, "side : meet"});
    const NodeId seq = tree.AppendChild(GetBodyNode(tree), {NodeKind::Sequence, 0, "Sequence"});
    tree.AppendChild(seq, {NodeKind::RealMedia, 0x00320005, "main - a.rm"});
    tree.AppendChild(seq, {NodeKind::Image, 4000, "side - b.gif"});
    f.Frame().Editor().Reset();
    f.Frame().View().SelectNode(seq);
    f.Frame().UpdateCommands();
    QAction* copy = f.Frame().Commands().Action(ID_EDIT_COPY);
    if (!copy || !copy->isEnabled())
        return 2;
    copy->trigger();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QFile out(path);
    if (!data || !out.open(QIODevice::WriteOnly))
        return 3;
    QDataStream stream(&out);
    for (const QString& format : data->formats())
        stream << format << data->data(format);
    return 0;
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
    void pasteBetweenTwoProcesses();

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

void TestEditCommands::pasteBetweenTwoProcesses() {
    // The nodes come from another process, as the system clipboard hands them over: the
    // bytes of each format and nothing else.
    QTemporaryDir dir;
    const QString bytesPath = dir.filePath(QStringLiteral("clipboard"));
    QProcess copier;
    copier.start(QCoreApplication::applicationFilePath(),
                 {QString::fromLatin1(kCopyNodesTo), bytesPath});
    QVERIFY(copier.waitForFinished(60000));
    QCOMPARE(copier.exitStatus(), QProcess::NormalExit);
    QCOMPARE(copier.exitCode(), 0);
    QFile in(bytesPath);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QDataStream stream(&in);
    auto* data = new QMimeData;
    QStringList formats;
    while (!stream.atEnd()) {
        QString format;
        QByteArray bytes;
        stream >> format >> bytes;
        QCOMPARE(stream.status(), QDataStream::Ok);
        formats << format;
        data->setData(format, bytes);
    }
    formats.sort();
    QCOMPARE(formats, (QStringList{QString::fromLatin1(kNodesMimeType), "text/plain"}));
    // The SMIL text: the top node at indent 0, the configured indent (3) below, LF ends.
    QCOMPARE(data->data(QStringLiteral("text/plain")),
             QByteArray("<seq>\n"
                        "   <video src=\"a.rm\" region=\"main\" clip-begin=\"0.5s\" "
                        "clip-end=\"5.0s\"/>\n"
                        "   <img src=\"b.gif\" region=\"side\" dur=\"4.0s\"/>\n"
                        "</seq>\n"));

    // Here: a saved presentation whose "main" is another region, opened with File > Open.
    ShellFixture f;
    f.StartNew();
    {
        CKelvaneDoc& doc = f.Frame().Document();
        PresentationTree& tree = f.Frame().View().Tree();
        doc.Regions().AddRegion(CSmilRegion("main", "fill", 7, 8, 50, 40, kNoColor, 1));
        tree.AppendChild(GetHeaderNode(tree), {NodeKind::Region, 0, "main : fill"});
        f.AddContent(QStringLiteral("main - here.gif"));
    }
    const QString path = f.Path(QStringLiteral("here.sms"));
    QVERIFY(f.SaveTo(path));
    f.StartNew();
    QVERIFY(f.Frame().OpenDocumentFile(path));
    CKelvaneDoc& doc = f.Frame().Document();
    PresentationTree& tree = f.Frame().View().Tree();
    QUndoStack& stack = f.Frame().Editor().Stack();
    QCOMPARE(stack.count(), 0);
    const QStringList opened = f.TreeDump();

    QGuiApplication::clipboard()->setMimeData(data);
    f.Frame().View().SelectNode(GetBodyNode(tree));
    Run(f, ID_EDIT_PASTE);
    QCOMPARE(stack.count(), 1);
    QCOMPARE(stack.undoText(), QStringLiteral("Paste"));
    QVERIFY(doc.IsModified());
    // "main" plays where this document's "main" is; "side" came along, at the end.
    QCOMPARE(doc.Regions().GetRegionCount(), size_t(2));
    QVERIFY(doc.Regions().At(0) == CSmilRegion("main", "fill", 7, 8, 50, 40, kNoColor, 1));
    QVERIFY(doc.Regions().At(1) == CSmilRegion("side", "meet", 20, 30, 60, 40, 0x00112233, 4));
    QStringList expected = opened;
    expected.insert(4, QStringLiteral("2:4:side : meet:0"));
    expected << QStringLiteral("2:5:Sequence:0")
             << QStringLiteral("3:11:main - a.rm:%1").arg(0x00320005)
             << QStringLiteral("3:14:side - b.gif:4000");
    QCOMPARE(f.TreeDump(), expected);
    QCOMPARE(f.Frame().View().SelectedNode(), tree.LastChild(GetBodyNode(tree)));

    // One step back: the opened document as it was, unmodified.
    Run(f, ID_EDIT_UNDO);
    QCOMPARE(f.TreeDump(), opened);
    QCOMPARE(doc.Regions().GetRegionCount(), size_t(1));
    QVERIFY(!doc.IsModified());
}

// The test program, or with kCopyNodesTo and a path the copying side of the two-process test.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], kCopyNodesTo) == 0)
        return CopyNodesInOwnProcess(QString::fromLocal8Bit(argv[2]));
    TestEditCommands tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_edit_commands.moc"
