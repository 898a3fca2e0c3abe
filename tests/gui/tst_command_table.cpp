// The command table: the menus, the toolbar, the shortcuts, the prompts and the status bar
// of the main window are all built from it.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "app/command_ids.h"
#include "app/command_table.h"
#include "app/main_frame.h"
#include "app/toolbar_pictures.h"
#include "model/tree_ops.h"
#include "support/shell_fixture.h"
#include "view/kelvane_view.h"

using namespace kelvane;
using namespace kelvane::test;

namespace {

// A menu as texts: items by their text with the shortcut after a tab, "-" for a separator,
// a submenu as "text>" followed by its items indented by two spaces.
QStringList MenuTexts(QMenu* menu, const QString& indent = {}) {
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            out << indent + QStringLiteral("-");
        } else if (a->menu()) {
            // A submenu gets its line whether or not it is visible, and without a shortcut. Its
            // items follow one level deeper: "Pu&blish>" and then "  &Locally".
            out << indent + a->text() + QStringLiteral(">");
            out << MenuTexts(a->menu(), indent + QStringLiteral("  "));
        } else if (a->isVisible()) {
            // Hidden items are left out. Only the first shortcut is added, so Undo reads
            // "&Undo\tCtrl+Z" although it also has Alt+Backspace; the alternatives are covered by
            // shortcuts(). PortableText keeps the key names the same on every platform and in
            // every language.
            QString text = a->text();
            if (!a->shortcut().isEmpty())
                text += QStringLiteral("\t") + a->shortcut().toString(QKeySequence::PortableText);
            out << indent + text;
        }
    }
    return out;
}

// Names the buttons by their tooltips, not their item texts, and writes "|" for a separator, so
// one list comparison covers order and grouping.
QStringList ToolbarTexts(QToolBar* bar) {
    QStringList out;
    for (QAction* a : bar->actions())
        out << (a->isSeparator() ? QStringLiteral("|") : a->toolTip());
    return out;
}

} // namespace

// Each test makes its own ShellFixture and so gets a fresh window with fresh settings. Those that
// depend on a selection or on the state of a presentation call StartNew; the others look at the
// window as it is constructed or just shown.
class TestCommandTable : public QObject {
    Q_OBJECT
  private slots:
    void menusInOrderWithTexts_data();
    void menusInOrderWithTexts();
    void shortcuts_data();
    void shortcuts();
    void toolbarButtonsAndPictures();
    void promptsAndTooltips();
    void statusBarPanes();
    void alwaysDisabledCommands();
    void availabilityFollowsTheView();
    void toggleBars();
};

// The items are written the way MenuTexts prints them. Mnemonics, ellipses, separators and order
// all count, so a change to a menu in the command table needs the same change here.
void TestCommandTable::menusInOrderWithTexts_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("File") << "&File"
                          << QStringList{"&New\tCtrl+N",
                                         "&Open...\tCtrl+O",
                                         "&Import SMIL Script...",
                                         "&Save\tCtrl+S",
                                         "Save &As...",
                                         "Export &Layout Picture...",
                                         "-",
                                         "&Print...\tCtrl+P",
                                         "Print Pre&view",
                                         "P&rint Setup...",
                                         "-",
                                         "Pu&blish>",
                                         "  &Locally",
                                         "  &Remotely",
                                         "Propert&ies...",
                                         "-",
                                         "Recent File",
                                         "-",
                                         "E&xit"};
    QTest::newRow("Edit")
        << "&Edit"
        << QStringList{
               "&Undo\tCtrl+Z",  "&Redo\tCtrl+Shift+Z", "-", "Cu&t\tCtrl+X", "&Copy\tCtrl+C",
               "&Paste\tCtrl+V", "D&uplicate\tCtrl+D",  "-", "&Delete\tDel"};
    QTest::newRow("View") << "&View"
                          << QStringList{"&Toolbar",  "&Status Bar", "&Layout", "&Problems",
                                         "T&imeline", "&History",    "-",       "Expand All"};
    QTest::newRow("Insert") << "&Insert"
                            << QStringList{
                                   "&Region...", "-",         "&Sequence",    "Para&llel Streams",
                                   "Anchor...",  "-",         "&Video...",    "&Audio...",
                                   "Real&Pix",   "&Flash...", "Real&Text...", "-",
                                   "Te&xt...",   "&Image..."};
    QTest::newRow("Settings") << "&Settings"
                              << QStringList{"&Player...", "&Script...", "&Base Address...", "-",
                                             "&Durations..."};
    QTest::newRow("Help") << "&Help" << QStringList{"&About Kelvane..."};
}

void TestCommandTable::menusInOrderWithTexts() {
    QFETCH(QString, menu);
    QFETCH(QStringList, items);
    ShellFixture f;
    QStringList tops;
    QMenu* found = nullptr;
    // Collects the top-level titles and picks the wanted menu in one pass, comparing the whole
    // title with its "&".
    for (QAction* a : f.Frame().menuBar()->actions()) {
        tops << a->text();
        if (a->text() == menu)
            found = a->menu();
    }
    QCOMPARE(tops, (QStringList{"&File", "&Edit", "&View", "&Insert", "&Settings", "&Help"}));
    // MenuTexts reads the menu's actions without a null check, so a missing menu has to stop the
    // test here.
    QVERIFY(found);
    QCOMPARE(MenuTexts(found), items);
}

// The first key of a list is the one the menu shows, the others are alternatives. The lists are
// compared as a whole, so the order matters.
void TestCommandTable::shortcuts_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("New") << int(ID_FILE_NEW) << QStringList{"Ctrl+N"};
    QTest::newRow("Open") << int(ID_FILE_OPEN) << QStringList{"Ctrl+O"};
    QTest::newRow("Save") << int(ID_FILE_SAVE) << QStringList{"Ctrl+S"};
    QTest::newRow("Print") << int(ID_FILE_PRINT) << QStringList{"Ctrl+P"};
    QTest::newRow("Undo") << int(ID_EDIT_UNDO) << QStringList{"Ctrl+Z", "Alt+Backspace"};
    QTest::newRow("Cut") << int(ID_EDIT_CUT) << QStringList{"Ctrl+X", "Shift+Del"};
    QTest::newRow("Copy") << int(ID_EDIT_COPY) << QStringList{"Ctrl+C", "Ctrl+Ins"};
    QTest::newRow("Paste") << int(ID_EDIT_PASTE) << QStringList{"Ctrl+V", "Shift+Ins"};
    QTest::newRow("Redo") << int(ID_EDIT_REDO) << QStringList{"Ctrl+Shift+Z", "Ctrl+Y"};
    QTest::newRow("Duplicate") << int(ID_EDIT_DUPLICATE) << QStringList{"Ctrl+D"};
    QTest::newRow("Delete") << int(ID_EDIT_DELETE) << QStringList{"Del"};
    // This command, the next one and the two pane commands stand in none of the menus listed
    // above, so their keys can be checked only on the action.
    QTest::newRow("Esc") << int(ID_CANCEL_DRAG) << QStringList{"Esc"};
    // Qt has separate key codes for the main Return key and the Enter key of the number pad, so
    // both have to be bound.
    QTest::newRow("Enter") << int(ID_EDIT_NODE) << QStringList{"Return", "Enter"};
    QTest::newRow("Next Pane") << int(ID_NEXT_PANE) << QStringList{"F6"};
    QTest::newRow("Previous Pane") << int(ID_PREV_PANE) << QStringList{"Shift+F6"};
    // An empty list is a check too: the action must have no shortcut at all.
    QTest::newRow("Save As") << int(ID_FILE_SAVE_AS) << QStringList{};
}

void TestCommandTable::shortcuts() {
    QFETCH(int, id);
    QFETCH(QStringList, keys);
    ShellFixture f;
    QAction* a = f.Frame().Commands().Action(id);
    // Every command tested here needs an action, even one without a menu item.
    QVERIFY(a);
    QStringList actual;
    for (const QKeySequence& k : a->shortcuts())
        actual << k.toString(QKeySequence::PortableText);
    QCOMPARE(actual, keys);
    // Shortcuts of items outside the menus work only when the window owns the action.
    QVERIFY(f.Frame().actions().contains(a));
}

void TestCommandTable::toolbarButtonsAndPictures() {
    ShellFixture f;
    QToolBar* bar = f.Frame().ToolBar();
    QCOMPARE(ToolbarTexts(bar),
             (QStringList{"New", "Open", "Save", "|", "Print", "|", "Delete", "Cut", "Copy",
                          "Paste", "|", "Undo", "Redo", "|", "Local", "Internet", "|", "About"}));
    QCOMPARE(bar->iconSize(), QSize(16, 15));

    // Distinct pictures, none of them empty.
    QList<QImage> pictures;
    // Picture slots count from 1, and kToolbarPictureCount is itself a valid slot.
    for (int slot = 1; slot <= kToolbarPictureCount; ++slot) {
        QImage img = ToolbarPicture(slot).toImage();
        QCOMPARE(img.size(), QSize(16, 15));
        // Counts the pixels that are not fully transparent. A picture has 16 x 15 = 240 pixels,
        // and at least 21 of them must be drawn.
        int ink = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                ink += qAlpha(img.pixel(x, y)) > 0;
        QVERIFY2(ink > 20, qPrintable(QStringLiteral("slot %1 is nearly empty").arg(slot)));
        // Compares with the pictures of the earlier slots only, which covers each pair once: slot
        // 3 is held against slots 1 and 2. The comparison of QImage objects goes by content.
        for (const QImage& other : pictures)
            QVERIFY(other != img);
        pictures << img;
    }
}

void TestCommandTable::promptsAndTooltips() {
    struct Case {
        int id;
        const char* prompt;
        const char* tooltip;
    };
    // The prompts are compared character by character with the status tips. A nullptr tooltip
    // means that the row does not check the tooltip.
    const Case cases[] = {
        {ID_FILE_NEW, "Create a new document", "New"},
        {ID_FILE_SAVE_AS, "Save the active document with a new name", "Save As"},
        {ID_PUBLISH_LOCALLY, "Publish the current SMIL presentation on the local workstation.",
         "Local"},
        {ID_VIEW_EXPAND_ALL, "Expand all nodes of the tree view/nExpand", nullptr},
        {ID_INSERT_REGION, "Add a new display area", nullptr},
        {ID_SETTINGS_SCRIPT, "Setup defaults for RealPix script output.", nullptr},
        {ID_APP_ABOUT, "Display program information and version numbert", "About"},
        {ID_NEXT_PANE, "Switch to the next window pane", "Next Pane"},
    };
    ShellFixture f;
    for (const Case& c : cases) {
        QAction* a = f.Frame().Commands().Action(c.id);
        QVERIFY(a);
        QCOMPARE(a->statusTip(), QString::fromUtf8(c.prompt));
        // Without a tooltip of its own Qt shows the item text.
        if (c.tooltip)
            QCOMPARE(a->toolTip(), QString::fromUtf8(c.tooltip));
    }

    // Highlighting an item shows its prompt in the status bar; leaving it shows "Ready".
    f.Frame().show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.Frame()));
    // The panes are found by object name, so those names are part of what the window has to keep.
    QLabel* ready = f.Frame().statusBar()->findChild<QLabel*>(QStringLiteral("ReadyPane"));
    QVERIFY(ready);
    QCOMPARE(ready->text(), QStringLiteral("Ready"));
    QMenu* file = f.Frame().Commands().Menu(QStringLiteral("&File"));
    file->popup(f.Frame().mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(file));
    // Highlights the item without a mouse; Qt then sends its status tip to the window.
    file->setActiveAction(f.Frame().Commands().Action(ID_FILE_SAVE));
    QCOMPARE(f.Frame().statusBar()->currentMessage(), QStringLiteral("Save the active document"));
    // QStatusBar hides its ordinary widgets while a temporary message is up, so the pane and the
    // prompt are not seen together.
    QVERIFY(ready->isHidden());
    file->close();
    // Polled with the event loop running, since the pane may come back only after close() has
    // returned.
    QTRY_VERIFY(!ready->isHidden());
    QCOMPARE(f.Frame().statusBar()->currentMessage(), QString());
}

void TestCommandTable::statusBarPanes() {
    ShellFixture f;
    f.Frame().show();
    QStatusBar* bar = f.Frame().statusBar();
    auto* ready = bar->findChild<QLabel*>(QStringLiteral("ReadyPane"));
    auto* cap = bar->findChild<QLabel*>(QStringLiteral("CapPane"));
    auto* num = bar->findChild<QLabel*>(QStringLiteral("NumPane"));
    // All three must be found before their geometry is read below.
    QVERIFY(ready && cap && num);
    // Message pane, then CAP, then NUM, from left to right; the indicators keep room for
    // their texts.
    QVERIFY(ready->geometry().right() < cap->geometry().left());
    QVERIFY(cap->geometry().right() < num->geometry().left());
    // Measured against the full text and not against what the label shows at the moment, so the
    // room must be there even while the indicator is blank.
    QVERIFY(cap->width() >= cap->fontMetrics().horizontalAdvance(QStringLiteral("CAP")));
    QVERIFY(num->width() >= num->fontMetrics().horizontalAdvance(QStringLiteral("NUM")));
}

// The first list is disabled because of the state set up here, not for good: Undo, for one,
// becomes available after an insert. The second list holds commands that a new, unsaved
// presentation must offer.
void TestCommandTable::alwaysDisabledCommands() {
    ShellFixture f;
    f.StartNew();
    f.Frame().UpdateCommands();
    // A new presentation: nothing to undo or redo, the Root Layout (a fixed node) selected,
    // an empty clipboard.
    QGuiApplication::clipboard()->clear();
    // The clipboard may have held anything before, so the actions are refreshed once it is empty
    // and Paste is judged by that.
    f.Frame().UpdateCommands();
    for (int id : {ID_EDIT_UNDO, ID_EDIT_REDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE,
                   ID_EDIT_DUPLICATE, ID_NEXT_PANE, ID_PREV_PANE})
        QVERIFY2(!f.Frame().Commands().Action(id)->isEnabled(), qPrintable(QString::number(id)));
    for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_PRINT,
                   ID_APP_ABOUT, ID_APP_EXIT, ID_SETTINGS_PLAYER})
        QVERIFY2(f.Frame().Commands().Action(id)->isEnabled(), qPrintable(QString::number(id)));
}

// Follows Delete and Insert Sequence through three selections: Root Layout allows neither, the
// Body allows Sequence, and the new Sequence allows Delete. UpdateCommands is never called here,
// so the window itself has to react to each change of the selection.
void TestCommandTable::availabilityFollowsTheView() {
    ShellFixture f;
    f.StartNew();
    CKelvaneView& view = f.Frame().View();
    QAction* del = f.Frame().Commands().Action(ID_EDIT_DELETE);
    QAction* seq = f.Frame().Commands().Action(ID_INSERT_SEQUENCE);
    // widgetForAction gives the widget the toolbar made for the action, or null when the action is
    // not on that bar.
    QToolButton* delButton = qobject_cast<QToolButton*>(f.Frame().ToolBar()->widgetForAction(del));
    QVERIFY(delButton);

    // Root Layout selected: neither Delete nor Sequence.
    QVERIFY(!del->isEnabled());
    QVERIFY(!seq->isEnabled());
    QVERIFY(!delButton->isEnabled());

    // The Body takes a Sequence, and a Sequence can be deleted.
    const NodeId body = GetBodyNode(view.Tree());
    view.SelectNode(body);
    QVERIFY(seq->isEnabled());
    seq->trigger();
    QCOMPARE(view.Tree().ChildCount(body), 1u);
    // Selected explicitly, so the checks do not depend on what the insert leaves selected.
    view.SelectNode(view.Tree().FirstChild(body));
    QVERIFY(del->isEnabled());
    QVERIFY(delButton->isEnabled());

    // Delete by its key.
    f.Frame().activateWindow();
    // Qt matches a window's shortcuts only while that window is active, and activation arrives
    // asynchronously, so the key has to wait for it.
    QVERIFY(QTest::qWaitForWindowActive(&f.Frame()));
    view.setFocus();
    // The key goes to the frame and not to the view, so it must take effect through the shortcut
    // of the Delete action.
    QTest::keyClick(&f.Frame(), Qt::Key_Delete);
    QVERIFY(!view.Tree().HasChildren(GetBodyNode(view.Tree())));
}

void TestCommandTable::toggleBars() {
    ShellFixture f;
    f.Frame().show();
    QAction* toolbar = f.Frame().Commands().Action(ID_VIEW_TOOLBAR);
    QAction* status = f.Frame().Commands().Action(ID_VIEW_STATUS_BAR);
    // With fresh settings both bars start out shown and their menu items checked.
    QVERIFY(toolbar->isChecked() && status->isChecked());
    toolbar->trigger();
    status->trigger();
    // isHidden() reports an explicit hide, whereas isVisible() would also depend on whether the
    // window itself is on screen.
    QVERIFY(f.Frame().ToolBar()->isHidden());
    QVERIFY(f.Frame().statusBar()->isHidden());
    QVERIFY(!toolbar->isChecked() && !status->isChecked());
    // A second trigger must undo the first: the bar returns and the check mark with it.
    toolbar->trigger();
    QVERIFY(!f.Frame().ToolBar()->isHidden());
    QVERIFY(toolbar->isChecked());
}

// The tests create widgets, so main() has to set up a QApplication, which QTEST_MAIN does.
QTEST_MAIN(TestCommandTable)
#include "tst_command_table.moc"
