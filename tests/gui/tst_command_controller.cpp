// The command controller: which commands are available for a selection, the clipboard and
// the undo stack; which commands it carries; and that an unavailable command does nothing.
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QUndoStack>
#include <memory>

#include "app/command_controller.h"
#include "app/command_ids.h"
#include "app/command_table.h"
#include "edit/change_player_command.h"
#include "edit/document_editor.h"
#include "model/document.h"
#include "model/tree_ops.h"
#include "support/fake_file_chooser.h"
#include "support/modal.h"
#include "support/shell_fixture.h"
#include "support/view_fixture.h"
#include "support/view_load.h"
#include "view/kelvane_view.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {

// Returns the first node in the walk with exactly this label, or kNoNode. The callback cannot end
// the walk, so the check on found keeps a later match from replacing the first. The tree must have
// a root.
NodeId Find(const PresentationTree& t, const QString& label) {
    const std::string wanted = label.toStdString();
    NodeId found = kNoNode;
    t.ForEachInSubtree(t.Root(), [&](NodeId n, uint32_t) {
        if (found == kNoNode && t.Label(n) == wanted)
            found = n;
    });
    return found;
}

// The sample presentation in the view, with the region "main" or without any.
struct Fixture : ViewFixture {
    // The tree node "main : fill" is there in both cases, because BuildSample adds it. withRegion
    // decides only whether the document's region list has an entry for it.
    explicit Fixture(bool withRegion = true) {
        PresentationTree t;
        BuildSample(t);
        LoadThroughHint(*view, t);
        if (withRegion)
            doc.Regions().AddRegion(CSmilRegion("main", "fill", 0, 0, 100, 100, kNoColor, -1));
        // Cleared last, so that a later IsModified() reports only what the tested command did.
        doc.SetModifiedFlag(false);
    }
    // Selects the node with the label; an empty label clears the selection.
    void Select(const QString& label) {
        if (label.isEmpty()) {
            view->selectionModel()->clearSelection();
            return;
        }
        const NodeId n = Find(doc.Tree(), label);
        QVERIFY2(n != kNoNode, qPrintable(label));
        view->SelectNode(n);
        // The availability rules depend on the selection, so a selection that did not take is
        // reported here and not as a wrong rule later.
        QCOMPARE(view->SelectedNode(), n);
    }
};

// The edit commands by the names the tables use.
const std::pair<const char*, int> kEditCommands[] = {
    {"Cut", ID_EDIT_CUT},     {"Copy", ID_EDIT_COPY},     {"Duplicate", ID_EDIT_DUPLICATE},
    {"Paste", ID_EDIT_PASTE}, {"Delete", ID_EDIT_DELETE}, {"Undo", ID_EDIT_UNDO},
    {"Redo", ID_EDIT_REDO},
};

} // namespace

// Three of the tests use the controller alone over a Fixture, the last one reaches it through the
// main window. Every row builds its own document, view and undo stack; the clipboard belongs to
// the application and is the one thing shared, so the tests that depend on it set it themselves.
class TestCommandController : public QObject {
    Q_OBJECT
  private slots:
    void editAvailability_data();
    void editAvailability();
    void carriesTheControllerRowsOfTheTable();
    void unavailableCommandDoesNothing_data();
    void unavailableCommandDoesNothing();
    void frameRoutesItsCommandsToTheController();
};

// Each row combines a selection, a clipboard content and an undo history. The enabled column is
// the exact set: an edit command it does not name must be disabled.
void TestCommandController::editAvailability_data() {
    QTest::addColumn<QString>("node");      // label of the selected node; empty: none
    QTest::addColumn<QString>("clipboard"); // "empty", "nodes" (copied nodes) or "text"
    QTest::addColumn<QString>("history");   // "none", "done", "undone" or "redone": one step
    QTest::addColumn<QStringList>("enabled");
    // These are the commands a removable node allows whatever the clipboard holds; all adds Paste,
    // which also needs copied nodes.
    const QStringList copyable{"Cut", "Copy", "Duplicate", "Delete"};
    const QStringList all{"Cut", "Copy", "Duplicate", "Paste", "Delete"};
    QTest::newRow("nothing selected") << ""
                                      << "nodes"
                                      << "none" << QStringList{};
    // The four fixed nodes are never cut, copied, duplicated or deleted; they take a paste
    // (which refuses with a reason where the nodes cannot go).
    QTest::newRow("Script") << "Script"
                            << "nodes"
                            << "none" << QStringList{"Paste"};
    QTest::newRow("Header") << "Header"
                            << "nodes"
                            << "none" << QStringList{"Paste"};
    QTest::newRow("Root Layout") << "Root Layout"
                                 << "nodes"
                                 << "none" << QStringList{"Paste"};
    QTest::newRow("Body") << "Body"
                          << "nodes"
                          << "none" << QStringList{"Paste"};
    QTest::newRow("Body, empty clipboard") << "Body"
                                           << "empty"
                                           << "none" << QStringList{};
    QTest::newRow("Body, text on the clipboard") << "Body"
                                                 << "text"
                                                 << "none" << QStringList{};
    QTest::newRow("region") << "main : fill"
                            << "nodes"
                            << "none" << all;
    QTest::newRow("region, empty clipboard") << "main : fill"
                                             << "empty"
                                             << "none" << copyable;
    QTest::newRow("container") << "Sequence"
                               << "nodes"
                               << "none" << all;
    QTest::newRow("Anchor, text on the clipboard") << "Anchor"
                                                   << "text"
                                                   << "none" << copyable;
    QTest::newRow("clip") << "v.rm"
                          << "nodes"
                          << "none" << all;
    QTest::newRow("clip inside Anchor, empty clipboard") << "main - b.gif"
                                                         << "empty"
                                                         << "none" << copyable;
    // Undo and Redo follow the stack whatever is selected.
    QTest::newRow("nothing selected, a step done") << ""
                                                   << "empty"
                                                   << "done" << QStringList{"Undo"};
    QTest::newRow("Script, a step done") << "Script"
                                         << "empty"
                                         << "done" << QStringList{"Undo"};
    // The only step has been undone, so Redo joins the node commands and Undo is missing.
    QTest::newRow("clip, a step undone") << "v.rm"
                                         << "nodes"
                                         << "undone" << (all + QStringList{"Redo"});
    // Redo puts the step back on the done side: Undo is available again and Redo is not. Paste
    // stays off, as the clipboard is empty.
    QTest::newRow("Body, a step undone and redone") << "Body"
                                                    << "empty"
                                                    << "redone" << QStringList{"Undo"};
}

void TestCommandController::editAvailability() {
    QFETCH(QString, node);
    QFETCH(QString, clipboard);
    QFETCH(QString, history);
    QFETCH(QStringList, enabled);
    Fixture f;
    QClipboard* board = QGuiApplication::clipboard();
    if (clipboard == QLatin1String("nodes")) {
        // Copied the way the user copies: a clip selected and Copy.
        f.Select(QStringLiteral("main - a.rt"));
        QVERIFY(f.commands->OnCommand(ID_EDIT_COPY));
    } else if (clipboard == QLatin1String("text")) {
        // The text is also the label of a clip in the sample, yet it must not count as copied
        // nodes.
        board->setText(QStringLiteral("main - a.rt"));
    } else {
        board->clear();
    }
    // The history is built up in stages: "done" stops after the change, "undone" adds an Undo, and
    // "redone" adds an Undo and a Redo.
    if (history != QLatin1String("none")) {
        const PlayerAttributes before = f.doc.Player();
        // A player change makes an undo step without touching the tree, so the labels the rows
        // select by stay valid. Its 320 is the width looked for after the Redo.
        QVERIFY(f.editor.Make<ChangePlayerCommand>(PlayerAttributes{240, 320, kNoColor}));
        if (history != QLatin1String("done")) {
            QVERIFY(f.commands->OnCommand(ID_EDIT_UNDO));
            QVERIFY(f.doc.Player() == before);
        }
        if (history == QLatin1String("redone")) {
            QVERIFY(f.commands->OnCommand(ID_EDIT_REDO));
            QCOMPARE(f.doc.Player().width, 320u);
        }
    }
    // Selected last, because preparing the clipboard selects another clip.
    f.Select(node);
    // Compares in both directions: an enabled command that is not listed fails just like a listed
    // one that is disabled. For the Body with an empty clipboard the list is empty, so all seven
    // must be off. The command name is the failure message.
    for (const auto& [name, id] : kEditCommands)
        QVERIFY2(f.commands->IsCommandEnabled(id) == enabled.contains(QLatin1String(name)), name);
    // Leaves nothing behind for later tests. A row that fails earlier skips this, but the next row
    // sets its own content before it checks anything.
    board->clear();
}

// Holds the owner column of the table against the controller's own Handles(). A row given to the
// controller that it does not handle, or the reverse, fails with the command id.
void TestCommandController::carriesTheControllerRowsOfTheTable() {
    Fixture f;
    f.Select(QStringLiteral("Body"));
    for (const CommandSpec& spec : CommandTable()) {
        const bool carried = spec.owner == CommandOwner::Controller;
        QVERIFY2(CommandController::Handles(spec.id) == carried,
                 qPrintable(QString::number(spec.id)));
        if (!carried) {
            // Not the controller's: left to the caller, and no rule of the controller's
            // disables it.
            QVERIFY(!f.commands->OnCommand(spec.id));
            QVERIFY(f.commands->IsCommandEnabled(spec.id));
        }
    }
    // An id of 0 must be turned down too, by the static check as well as by the call.
    QVERIFY(!CommandController::Handles(0));
    QVERIFY(!f.commands->OnCommand(0));
}

// Each row pairs a selection with a command that is not allowed there. withRegion is false only
// for the Image row, where the missing region is the reason.
void TestCommandController::unavailableCommandDoesNothing_data() {
    QTest::addColumn<QString>("node");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("withRegion");
    // Each would ask something (a message, a dialog, a file chooser) or change the tree if
    // it ran.
    QTest::newRow("Paste with text on the clipboard") << "Body" << int(ID_EDIT_PASTE) << true;
    QTest::newRow("Delete the Body") << "Body" << int(ID_EDIT_DELETE) << true;
    QTest::newRow("Region at the Body") << "Body" << int(ID_INSERT_REGION) << true;
    QTest::newRow("Sequence at the Header") << "Header" << int(ID_INSERT_SEQUENCE) << true;
    // The selected clip is no Anchor itself but lies inside one, so the rule has to look at the
    // nodes above the selection.
    QTest::newRow("Anchor inside an Anchor") << "main - b.gif" << int(ID_INSERT_ANCHOR) << true;
    QTest::newRow("Image without a region") << "Body" << int(ID_INSERT_IMAGE) << false;
    // The fixture never saves its document, which is what rules out both publish commands.
    QTest::newRow("Publish an unsaved document") << "Body" << int(ID_PUBLISH_LOCALLY) << true;
    QTest::newRow("Publish remotely, unsaved") << "Body" << int(ID_PUBLISH_REMOTELY) << true;
}

void TestCommandController::unavailableCommandDoesNothing() {
    QFETCH(QString, node);
    QFETCH(int, command);
    QFETCH(bool, withRegion);
    Fixture f(withRegion);
    // Needed by the Paste row, where the clipboard must hold something other than nodes; the other
    // rows do not depend on it.
    QGuiApplication::clipboard()->setText(QStringLiteral("not nodes"));
    f.Select(node);
    const QStringList before = DumpTree(f.doc.Tree());
    // Checked first, since the rest proves something only if the command is unavailable.
    QVERIFY(!f.commands->IsCommandEnabled(command));
    // Made before the command runs, so that a question opened inside OnCommand is counted and
    // rejected and does not block the test.
    ModalGuard guard;
    // The result says that the id belongs to the controller, not that anything was done; ids it
    // does not carry give false.
    QVERIFY(f.commands->OnCommand(command)); // handled, but not run
    // Lets the event loop run for a moment, so that a dialog opened with a delay is counted as
    // well.
    QTest::qWait(50);
    QCOMPARE(guard.Count(), 0);
    QCOMPARE(f.chooser.RunCount(), 0);
    QCOMPARE(DumpTree(f.doc.Tree()), before);
    // A step that left the tree looking the same would pass the comparison of the dumps; the empty
    // stack rules that out.
    QCOMPARE(f.editor.Stack().count(), 0);
    QVERIFY(!f.doc.IsModified());
    QGuiApplication::clipboard()->clear();
}

void TestCommandController::frameRoutesItsCommandsToTheController() {
    // The window's actions reach the controller and are enabled by its rules.
    ShellFixture shell;
    shell.StartNew();
    CMainFrame& frame = shell.Frame();
    CKelvaneView& view = frame.View();
    const NodeId body = GetBodyNode(view.Tree());
    view.SelectNode(body);
    // Brings the actions up to date with the new selection before their state is compared with the
    // controller's answer.
    frame.UpdateCommands();
    for (const CommandSpec& spec : CommandTable()) {
        if (spec.owner != CommandOwner::Controller)
            continue;
        QAction* action = frame.Commands().Action(spec.id);
        QVERIFY(action);
        QVERIFY2(action->isEnabled() == frame.Controller().IsCommandEnabled(spec.id),
                 qPrintable(QString::number(spec.id)));
    }
    // From here one insert makes a round trip through the window's actions: the Body goes from 0
    // children to 1 and, after Undo, back to 0.
    frame.Commands().Action(ID_INSERT_PARALLEL)->trigger();
    QCOMPARE(view.Tree().ChildCount(body), 1u);
    QCOMPARE(view.Tree().Kind(view.Tree().FirstChild(body)), NodeKind::Parallel);
    // UpdateCommands is not called again after the trigger, so the window has to refresh its
    // actions itself once a command has run.
    QVERIFY(frame.Commands().Action(ID_EDIT_UNDO)->isEnabled());
    frame.Commands().Action(ID_EDIT_UNDO)->trigger();
    QCOMPARE(view.Tree().ChildCount(body), 0u);
    // Undoing the only step must also take the document back to unmodified.
    QVERIFY(!frame.Document().IsModified());
    QVERIFY(frame.Commands().Action(ID_EDIT_REDO)->isEnabled());
}

// Supplies a main() with a QApplication. The moc output is included below because the Q_OBJECT
// class is defined in a source file.
QTEST_MAIN(TestCommandController)
#include "tst_command_controller.moc"
