#pragma once
#include <QObject>

namespace kelvane {

class CKelvaneDoc;
class CKelvaneView;
class DocumentEditor;
class SettingsStore;

// Decides which of the document's and the tree view's commands are available for the current
// selection, and runs a command by carrying it to the operation that does it: the view's
// operations at the selected node (inserting, Delete, the clipboard, Expand All, editing the
// node, publishing, the working-copy settings), the undo stack's Undo and Redo, and the
// dialogs that change the document as a whole (player, base addresses, properties).
//
// Each command's availability is one rule over the selection, the document, the clipboard
// and the undo stack; the menus and the toolbar are enabled by these rules, and a command
// that is not available is not run.
class CommandController : public QObject {
    Q_OBJECT
  public:
    // The controller neither owns the document, its editor nor the view; all three outlive
    // it. store receives what the commands keep (recent folders, dialog values).
    CommandController(DocumentEditor& editor, CKelvaneView& view, SettingsStore& store,
                      QObject* parent = nullptr);

    // Whether the command is available now. Commands the controller does not carry are
    // reported enabled (the frame decides about its own).
    bool IsCommandEnabled(int commandId) const;
    // Runs one of the controller's commands. Returns false when the command is not one of
    // them (the caller routes it elsewhere); a command that is not available is not run but
    // still counts as handled.
    bool OnCommand(int commandId);
    // True for the commands OnCommand carries.
    static bool Handles(int commandId);

  private:
    CKelvaneDoc& doc_;
    DocumentEditor& editor_;
    CKelvaneView& view_;
    SettingsStore& store_;
};

} // namespace kelvane
