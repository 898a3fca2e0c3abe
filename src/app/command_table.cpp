/*
 * Keeps one static table of commands and derives the menus, the toolbar, the shortcuts and the
 * status texts from it. The CommandActions constructor makes one QAction per row and files it in
 * actions_ under the command id; BuildMenus and BuildToolBar then place those same actions, so a
 * change to an action's enabled or checked state shows in both places. Whichever way an action is
 * set off, it leaves here as the signal triggered(id). The free functions give other code read
 * access to the rows and split a row's text into label and keys.
 */
#include "app/command_table.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <algorithm>
#include <vector>

#include "app/command_ids.h"
#include "app/toolbar_pictures.h"

namespace kelvane {

namespace {

using O = CommandOwner;

// These strings are both the titles shown, with & marking the mnemonic letter, and the keys by
// which BuildMenus matches rows to menus and fills menus_. A lookup in menus_ therefore needs the
// & as well.
constexpr const char* kFile = "&File";
constexpr const char* kEdit = "&Edit";
constexpr const char* kView = "&View";
constexpr const char* kInsert = "&Insert";
constexpr const char* kSettings = "&Settings";
constexpr const char* kHelp = "&Help";
constexpr const char* kPublish = "Pu&blish";

// The order of the menu bar. kPublish is left out because it is a submenu, opened from the File
// rows that name it; a row whose menu is not listed here would appear in no menu.
constexpr const char* kTopMenus[] = {kFile, kEdit, kView, kInsert, kSettings, kHelp};

// In menu order; the rows without a menu come last.
constexpr CommandSpec kCommands[] = {
    // id, menu, submenu, text, prompt, tooltip, extra keys, toolbar slot, separator before,
    // toolbar separator after, owner
    {ID_FILE_NEW, kFile, nullptr, "&New\tCtrl+N", "Create a new document", "New", nullptr, 1, false,
     false, O::Frame},
    {ID_FILE_OPEN, kFile, nullptr, "&Open...\tCtrl+O", "Open an existing document", "Open", nullptr,
     2, false, false, O::Frame},
    {ID_FILE_IMPORT_SMIL, kFile, nullptr, "&Import SMIL Script...",
     "Read a SMIL script into a new presentation", "Import SMIL Script", nullptr, 0, false, false,
     O::Frame},
    {ID_FILE_SAVE, kFile, nullptr, "&Save\tCtrl+S", "Save the active document", "Save", nullptr, 3,
     false, true, O::Frame},
    {ID_FILE_SAVE_AS, kFile, nullptr, "Save &As...", "Save the active document with a new name",
     "Save As", nullptr, 0, false, false, O::Frame},
    {ID_FILE_EXPORT_LAYOUT, kFile, nullptr, "Export &Layout Picture...",
     "Save a picture of the player window and its regions", "Export Layout Picture", nullptr, 0,
     false, false, O::Frame},
    {ID_FILE_PRINT, kFile, nullptr, "&Print...\tCtrl+P", "Print the active document", "Print",
     nullptr, 4, true, true, O::Frame},
    {ID_FILE_PRINT_PREVIEW, kFile, nullptr, "Print Pre&view", "Display full pages", "Print Preview",
     nullptr, 0, false, false, O::Frame},
    {ID_FILE_PRINT_SETUP, kFile, nullptr, "P&rint Setup...",
     "Change the printer and printing options", "Print Setup", nullptr, 0, false, false, O::Frame},
    {ID_PUBLISH_LOCALLY, kFile, kPublish, "&Locally",
     "Publish the current SMIL presentation on the local workstation.", "Local", nullptr, 9, true,
     false, O::Controller},
    {ID_PUBLISH_REMOTELY, kFile, kPublish, "&Remotely",
     "Publish the current SMIL presentation on the Internet.", "Internet", nullptr, 10, false, true,
     O::Controller},
    {ID_FILE_PROPERTIES, kFile, nullptr, "Propert&ies...", "View and edit document summary info",
     "Properties", nullptr, 0, false, false, O::Controller},
    {ID_FILE_MRU_FILE1, kFile, nullptr, "Recent File", "Open this document", nullptr, nullptr, 0,
     true, false, O::Frame},
    {ID_APP_EXIT, kFile, nullptr, "E&xit", "Quit the application; prompts to save documents",
     "Exit", nullptr, 0, true, false, O::Frame},

    {ID_EDIT_UNDO, kEdit, nullptr, "&Undo\tCtrl+Z", "Undo the last action", "Undo", "Alt+Backspace",
     12, false, false, O::Controller},
    {ID_EDIT_REDO, kEdit, nullptr, "&Redo\tCtrl+Shift+Z", "Redo the previously undone action",
     "Redo", "Ctrl+Y", 13, false, true, O::Controller},
    {ID_EDIT_CUT, kEdit, nullptr, "Cu&t\tCtrl+X", "Cut the selection and put it on the Clipboard",
     "Cut", "Shift+Del", 6, true, false, O::Controller},
    {ID_EDIT_COPY, kEdit, nullptr, "&Copy\tCtrl+C",
     "Copy the selection and put it on the Clipboard", "Copy", "Ctrl+Ins", 7, false, false,
     O::Controller},
    {ID_EDIT_PASTE, kEdit, nullptr, "&Paste\tCtrl+V", "Insert Clipboard contents", "Paste",
     "Shift+Ins", 8, false, true, O::Controller},
    {ID_EDIT_DUPLICATE, kEdit, nullptr, "D&uplicate\tCtrl+D",
     "Insert a copy of the selection after it", "Duplicate", nullptr, 0, false, false,
     O::Controller},
    {ID_EDIT_DELETE, kEdit, nullptr, "&Delete\tDel", "Delete the selected item", "Delete", nullptr,
     5, true, false, O::Controller},

    {ID_VIEW_TOOLBAR, kView, nullptr, "&Toolbar", "Show or hide the toolbar", "Toggle ToolBar",
     nullptr, 0, false, false, O::Frame},
    {ID_VIEW_STATUS_BAR, kView, nullptr, "&Status Bar", "Show or hide the status bar",
     "Toggle StatusBar", nullptr, 0, false, false, O::Frame},
    {ID_VIEW_LAYOUT, kView, nullptr, "&Layout", "Show or hide the layout canvas", "Toggle Layout",
     nullptr, 0, false, false, O::Frame},
    {ID_VIEW_PROBLEMS, kView, nullptr, "&Problems", "Show or hide the list of problems",
     "Toggle Problems", nullptr, 0, false, false, O::Frame},
    {ID_VIEW_TIMELINE, kView, nullptr, "T&imeline", "Show or hide the timeline", "Toggle Timeline",
     nullptr, 0, false, false, O::Frame},
    {ID_VIEW_HISTORY, kView, nullptr, "&History", "Show or hide the list of changes", "History",
     nullptr, 0, false, false, O::Frame},
    {ID_VIEW_EXPAND_ALL, kView, nullptr, "Expand All", "Expand all nodes of the tree view/nExpand",
     nullptr, nullptr, 0, true, false, O::Controller},

    {ID_INSERT_REGION, kInsert, nullptr, "&Region...", "Add a new display area", nullptr, nullptr,
     0, false, false, O::Controller},
    {ID_INSERT_SEQUENCE, kInsert, nullptr, "&Sequence", "Insert a sequence element", nullptr,
     nullptr, 0, true, false, O::Controller},
    {ID_INSERT_PARALLEL, kInsert, nullptr, "Para&llel Streams", "Insert a parallel element",
     nullptr, nullptr, 0, false, false, O::Controller},
    {ID_INSERT_ANCHOR, kInsert, nullptr, "Anchor...", "Insert an anchor", "Anchor", nullptr, 0,
     false, false, O::Controller},
    {ID_INSERT_VIDEO, kInsert, nullptr, "&Video...", "Insert a video stream", nullptr, nullptr, 0,
     true, false, O::Controller},
    {ID_INSERT_AUDIO, kInsert, nullptr, "&Audio...", "Insert an audio stream", nullptr, nullptr, 0,
     false, false, O::Controller},
    {ID_INSERT_REALPIX, kInsert, nullptr, "Real&Pix", "Insert a RealPix stream", nullptr, nullptr,
     0, false, false, O::Controller},
    {ID_INSERT_FLASH, kInsert, nullptr, "&Flash...", "Insert a Flash animation stream", "Flash",
     nullptr, 0, false, false, O::Controller},
    {ID_INSERT_REALTEXT, kInsert, nullptr, "Real&Text...", "Insert a RealText stream", nullptr,
     nullptr, 0, false, false, O::Controller},
    {ID_INSERT_TEXT, kInsert, nullptr, "Te&xt...", "Insert a static text clip", "Text", nullptr, 0,
     true, false, O::Controller},
    {ID_INSERT_IMAGE, kInsert, nullptr, "&Image...", "Insert a GIF or JPEG image", "Image", nullptr,
     0, false, false, O::Controller},

    {ID_SETTINGS_PLAYER, kSettings, nullptr, "&Player...", "Define attributes of the root lay-out",
     nullptr, nullptr, 0, false, false, O::Controller},
    {ID_SETTINGS_SCRIPT, kSettings, nullptr, "&Script...",
     "Setup defaults for RealPix script output.", nullptr, nullptr, 0, false, false, O::Controller},
    {ID_SETTINGS_BASE_ADDRESS, kSettings, nullptr, "&Base Address...",
     "Define local and remote base address for presentation files", nullptr, nullptr, 0, false,
     false, O::Controller},
    {ID_SETTINGS_DURATIONS, kSettings, nullptr, "&Durations...",
     "Setup default values for duration parameters", nullptr, nullptr, 0, true, false,
     O::Controller},

    {ID_APP_ABOUT, kHelp, nullptr, "&About Kelvane...",
     "Display program information and version numbert", "About", nullptr, 11, false, false,
     O::Frame},

    {ID_CANCEL_DRAG, nullptr, nullptr, nullptr, nullptr, nullptr, "Esc", 0, false, false,
     O::Controller},
    {ID_EDIT_NODE, nullptr, nullptr, nullptr, nullptr, nullptr, "Return;Enter", 0, false, false,
     O::Controller},
    {ID_NEXT_PANE, nullptr, nullptr, nullptr, "Switch to the next window pane", "Next Pane", "F6",
     0, false, false, O::Disabled},
    {ID_PREV_PANE, nullptr, nullptr, nullptr, "Switch back to the previous window pane",
     "Previous Pane", "Shift+F6", 0, false, false, O::Disabled},
};

} // namespace

// The span views a constant array with static storage, so it and pointers to its rows stay valid
// for the whole run.
std::span<const CommandSpec> CommandTable() {
    return kCommands;
}

std::span<const char* const> TopMenus() {
    return kTopMenus;
}

// Searches linearly and returns a pointer into the table, which the caller must not delete. An id
// without a row, such as ID_FILE_PRINT_DIRECT, gives nullptr.
const CommandSpec* FindCommand(int id) {
    for (const CommandSpec& c : kCommands)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Cuts the text at the tab that separates label from key: "&New\tCtrl+N" gives "&New", with the
// mnemonic kept. A row without text, such as ID_CANCEL_DRAG, gives an empty string.
QString CommandMenuText(const CommandSpec& spec) {
    if (!spec.text)
        return {};
    QString text = QString::fromUtf8(spec.text);
    int tab = text.indexOf(QLatin1Char('\t'));
    return tab < 0 ? text : text.left(tab);
}

// Collects the key after the tab in the text first, then the extra keys. The order matters because
// Qt takes the first of an action's shortcuts as its primary one, the one a menu shows. Undo gives
// Ctrl+Z, then Alt+Backspace; a row with neither source gives an empty list.
QList<QKeySequence> CommandShortcuts(const CommandSpec& spec) {
    QList<QKeySequence> keys;
    if (spec.text) {
        QString text = QString::fromUtf8(spec.text);
        int tab = text.indexOf(QLatin1Char('\t'));
        // PortableText reads the key names as they are written in the table, whatever the user's
        // language.
        if (tab >= 0)
            keys.append(QKeySequence(text.mid(tab + 1), QKeySequence::PortableText));
    }
    // Several extra keys are separated by semicolons: "Return;Enter" becomes two shortcuts, the
    // main key and the one on the keypad.
    if (spec.extraKeys) {
        const QStringList extra =
            QString::fromUtf8(spec.extraKeys).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString& k : extra)
            keys.append(QKeySequence(k, QKeySequence::PortableText));
    }
    return keys;
}

// Makes an action for every row, including those without a menu or a toolbar slot, since these
// still work through their keys. The window is the parent of the actions and of this object, so it
// deletes them all.
CommandActions::CommandActions(QMainWindow* window) : QObject(window), window_(window) {
    for (const CommandSpec& spec : kCommands) {
        auto* action = new QAction(window);
        action->setData(spec.id);
        if (spec.text)
            action->setText(CommandMenuText(spec));
        if (spec.prompt)
            action->setStatusTip(QString::fromUtf8(spec.prompt));
        if (spec.tooltip)
            action->setToolTip(QString::fromUtf8(spec.tooltip));
        const QList<QKeySequence> keys = CommandShortcuts(spec);
        // setShortcuts replaces the whole list, so all keys of a row are handed over in one call.
        if (!keys.isEmpty()) {
            action->setShortcuts(keys);
            action->setShortcutContext(Qt::WindowShortcut);
        }
        // Slot 0 means no toolbar button. Any other slot both selects the picture and, in
        // BuildToolBar, decides the button's place.
        if (spec.toolbarSlot > 0) {
            action->setIcon(QIcon(ToolbarPicture(spec.toolbarSlot)));
            action->setIconVisibleInMenu(false); // the pictures belong to the toolbar
        }
        // A disabled action does not react to its shortcut either, so F6 and Shift+F6 emit nothing
        // while these rows stay disabled.
        if (spec.owner == CommandOwner::Disabled)
            action->setEnabled(false);
        // The show-or-hide commands start out checked. setChecked emits toggled but not triggered,
        // so setting the initial state never runs the command. A new command of this kind has to
        // be added to this condition to get a check mark.
        if (spec.id == ID_VIEW_TOOLBAR || spec.id == ID_VIEW_STATUS_BAR ||
            spec.id == ID_VIEW_LAYOUT || spec.id == ID_VIEW_PROBLEMS ||
            spec.id == ID_VIEW_TIMELINE || spec.id == ID_VIEW_HISTORY) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        // Shortcuts of items without a menu still need the window to own the action.
        window->addAction(action);
        const int id = spec.id;
        // The lambda drops the checked flag that QAction passes and sends only the id. With this
        // as the context object, the connection ends when this object is destroyed.
        connect(action, &QAction::triggered, this, [this, id]() { emit triggered(id); });
        // Both builders look actions up here by id. They walk the same table as this loop, so each
        // row they reach has its entry.
        actions_.insert(spec.id, action);
    }
}

// Goes through the whole table once per top menu and takes the rows that name it, so items appear
// in table order. Rows without a menu are skipped each time.
void CommandActions::BuildMenus(QMenuBar* bar) {
    for (const char* top : kTopMenus) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(top));
        // The object name is the title without the mnemonic mark, "File" for "&File", while the
        // key in menus_ keeps it.
        menu->setObjectName(QString::fromUtf8(top).remove(QLatin1Char('&')));
        menus_.insert(QString::fromUtf8(top), menu);
        // The submenu being filled and its title. Neighbouring rows with the same title share it,
        // as the two Publish rows do.
        QMenu* sub = nullptr;
        const char* subText = nullptr;
        for (const CommandSpec& spec : kCommands) {
            // Compares the characters, not the pointers, so a match does not depend on both sides
            // using the same constant.
            if (!spec.menu || qstrcmp(spec.menu, top) != 0)
                continue;
            // Added to the top menu before any submenu is opened, so the separator of the first
            // Publish row lands above the submenu's entry and not inside it.
            if (spec.separatorBefore)
                menu->addSeparator();
            QMenu* target = menu;
            if (spec.submenu) {
                // subText is compared only when sub is set, and the two are always set and cleared
                // together.
                if (!sub || qstrcmp(subText, spec.submenu) != 0) {
                    sub = menu->addMenu(QString::fromUtf8(spec.submenu));
                    subText = spec.submenu;
                    menus_.insert(QString::fromUtf8(spec.submenu), sub);
                }
                target = sub;
            } else {
                // A row without a submenu closes the current one. Rows of one submenu must
                // therefore stand together in the table; after a gap, the same title would open a
                // second submenu.
                sub = nullptr;
                subText = nullptr;
            }
            target->addAction(actions_.value(spec.id));
        }
    }
}

// Gathers the rows that have a slot, sorts them by position and adds their actions. The table
// gives slots 1, 2, 3, then 4, then 5 to 8, then 12 and 13, then 9 and 10, then 11, with a
// separator after each group but the last.
void CommandActions::BuildToolBar(QToolBar* toolbar) {
    std::vector<const CommandSpec*> buttons;
    for (const CommandSpec& spec : kCommands)
        if (spec.toolbarSlot > 0)
            buttons.push_back(&spec);
    // The buttons in slot order, except that Undo and Redo (the last pictures) follow Paste.
    auto position = [](const CommandSpec* c) {
        // Slots from 12 up are squeezed in between 8 and 9: Undo at 12 gets 8.62 and Redo at 13
        // gets 8.63, so both follow Paste at 8 and precede slot 9. Any further slot above 13 would
        // land in this gap too.
        return c->toolbarSlot >= 12 ? 8.5 + 0.01 * c->toolbarSlot : double(c->toolbarSlot);
    };
    // std::sort does not keep the order of equal elements, so each button needs a slot of its own
    // for a fixed order.
    std::sort(buttons.begin(), buttons.end(), [&](const CommandSpec* a, const CommandSpec* b) {
        return position(a) < position(b);
    });
    for (const CommandSpec* spec : buttons) {
        toolbar->addAction(actions_.value(spec->id));
        // The separator goes with the button before it, so moving a slot moves the group's end as
        // well.
        if (spec->toolbarSeparatorAfter)
            toolbar->addSeparator();
    }
}

} // namespace kelvane
