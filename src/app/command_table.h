#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <span>

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QToolBar;

namespace kelvane {

// Who answers a command.
enum class CommandOwner {
    Frame,      // the main window (file, print, view bars, about, exit, recent files)
    Controller, // the command controller: the document's and the tree view's commands
    Disabled,   // no handler: always disabled
};

// One row of the command table: everything the menus, the toolbar, the shortcuts, the
// status-bar prompts and the tooltips are built from.
struct CommandSpec {
    int id;
    const char* menu;           // top-level menu text, e.g. "&File"; nullptr: no menu item
    const char* submenu;        // submenu text inside that menu, or nullptr
    const char* text;           // item text; a "\t" part names the shortcut shown
    const char* prompt;         // status-bar prompt; nullptr: none
    const char* tooltip;        // toolbar tooltip; nullptr: none
    const char* extraKeys;      // further shortcuts, ";"-separated portable texts; nullptr: none
    int toolbarSlot;            // 1-based picture and button position; 0: no button
    bool separatorBefore;       // a menu separator precedes the item
    bool toolbarSeparatorAfter; // a toolbar separator follows the button
    CommandOwner owner;
};

// The table, in menu order.
std::span<const CommandSpec> CommandTable();
const CommandSpec* FindCommand(int id);
// The top-level menus in their order.
std::span<const char* const> TopMenus();

// The item text without its "\t" part (what QAction::text gets).
QString CommandMenuText(const CommandSpec& spec);
// The shortcuts: the one named after "\t" in the text first, then the extra keys.
QList<QKeySequence> CommandShortcuts(const CommandSpec& spec);

// The actions of one window, built from the table. Every action carries its command id as
// QAction::data() and reports it through triggered(int).
class CommandActions : public QObject {
    Q_OBJECT
  public:
    explicit CommandActions(QMainWindow* window);

    QAction* Action(int id) const { return actions_.value(id); }
    const QHash<int, QAction*>& All() const { return actions_; }

    // Fills the menu bar with the table's menus. The recent-file list is left as a
    // placeholder action (ID_FILE_MRU_FILE1) that the caller replaces when the menu opens.
    void BuildMenus(QMenuBar* bar);
    // Fills the toolbar with the buttons in slot order.
    void BuildToolBar(QToolBar* toolbar);

    QMenu* Menu(const QString& text) const { return menus_.value(text); }

  signals:
    void triggered(int id);

  private:
    QMainWindow* window_;
    QHash<int, QAction*> actions_;
    QHash<QString, QMenu*> menus_;
};

} // namespace kelvane
