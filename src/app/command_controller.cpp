#include "app/command_controller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUndoStack>

#include "app/command_ids.h"
#include "base/settings_store_iface.h"
#include "dialogs/document_commands.h"
#include "edit/document_editor.h"
#include "edit/node_mime.h"
#include "model/document.h"
#include "model/media_clip_table.h"
#include "model/node_clipboard.h"
#include "model/tree_ops.h"
#include "publish/local_publish.h"
#include "view/kelvane_view.h"

namespace kelvane {

namespace {

// When a command is available.
enum class Rule {
    Always,
    CanUndo,      // the stack has a step to take back
    CanRedo,      // ... or to take again
    CopyableNode, // the selection is a node that may be copied (not one of the fixed nodes)
    Paste,        // a selection, and the clipboard holds nodes
    Deletable,    // the selection is a clip, a container or a region
    RegionPlace,  // the selection is the Header, the Root Layout or a region
    BodyInsert,   // the selection takes a new Body node
    AnchorInsert, // ... and is not inside an anchor
    MediaInsert,  // the selection takes a new clip and the document has a region
    Publish,      // the document is saved and its Body holds something
};

struct ControllerCommand {
    int id;
    Rule rule;
};

// The commands the controller carries, each with its rule.
constexpr ControllerCommand kCommands[] = {
    {ID_EDIT_UNDO, Rule::CanUndo},
    {ID_EDIT_REDO, Rule::CanRedo},
    {ID_EDIT_CUT, Rule::CopyableNode},
    {ID_EDIT_COPY, Rule::CopyableNode},
    {ID_EDIT_DUPLICATE, Rule::CopyableNode},
    {ID_EDIT_PASTE, Rule::Paste},
    {ID_EDIT_DELETE, Rule::Deletable},
    {ID_INSERT_REGION, Rule::RegionPlace},
    {ID_INSERT_SEQUENCE, Rule::BodyInsert},
    {ID_INSERT_PARALLEL, Rule::BodyInsert},
    {ID_INSERT_ANCHOR, Rule::AnchorInsert},
    {ID_INSERT_REALTEXT, Rule::MediaInsert},
    {ID_INSERT_REALPIX, Rule::MediaInsert},
    {ID_INSERT_VIDEO, Rule::MediaInsert},
    {ID_INSERT_AUDIO, Rule::MediaInsert},
    {ID_INSERT_FLASH, Rule::MediaInsert},
    {ID_INSERT_IMAGE, Rule::MediaInsert},
    {ID_INSERT_TEXT, Rule::MediaInsert},
    {ID_PUBLISH_LOCALLY, Rule::Publish},
    {ID_PUBLISH_REMOTELY, Rule::Publish},
    {ID_EDIT_NODE, Rule::Always},
    {ID_CANCEL_DRAG, Rule::Always},
    {ID_VIEW_EXPAND_ALL, Rule::Always},
    {ID_SETTINGS_PLAYER, Rule::Always},
    {ID_SETTINGS_BASE_ADDRESS, Rule::Always},
    {ID_SETTINGS_DURATIONS, Rule::Always},
    {ID_SETTINGS_SCRIPT, Rule::Always},
    {ID_FILE_PROPERTIES, Rule::Always},
};

const ControllerCommand* Find(int id) {
    for (const ControllerCommand& c : kCommands)
        if (c.id == id)
            return &c;
    return nullptr;
}

// The clip kind each Insert command makes.
NodeKind MediaKind(int id) {
    switch (id) {
    case ID_INSERT_REALTEXT:
        return NodeKind::RealText;
    case ID_INSERT_REALPIX:
        return NodeKind::RealPix;
    case ID_INSERT_VIDEO:
        return NodeKind::RealMedia;
    case ID_INSERT_AUDIO:
        return NodeKind::RealAudio;
    case ID_INSERT_FLASH:
        return NodeKind::Flash;
    case ID_INSERT_IMAGE:
        return NodeKind::Image;
    default:
        return NodeKind::Text;
    }
}

} // namespace

CommandController::CommandController(DocumentEditor& editor, CKelvaneView& view,
                                     SettingsStore& store, QObject* parent)
    : QObject(parent), doc_(editor.Document()), editor_(editor), view_(view), store_(store) {}

bool CommandController::Handles(int commandId) {
    return Find(commandId) != nullptr;
}

bool CommandController::IsCommandEnabled(int commandId) const {
    const ControllerCommand* command = Find(commandId);
    if (!command)
        return true;
    const PresentationTree& tree = doc_.Tree();
    const NodeId sel = view_.SelectedNode();
    const bool hasSel = sel != kNoNode && tree.IsValid(sel);
    const NodeKind kind = hasSel ? tree.Kind(sel) : NodeKind::Script;
    switch (command->rule) {
    case Rule::Always:
        return true;
    case Rule::CanUndo:
        return editor_.Stack().canUndo();
    case Rule::CanRedo:
        return editor_.Stack().canRedo();
    case Rule::CopyableNode:
        return hasSel && CanCopyNode(tree, sel);
    case Rule::Paste:
        return hasSel && HasNodesMimeData(QGuiApplication::clipboard()->mimeData());
    case Rule::Deletable:
        return hasSel && (IsClip(kind) || IsContainer(kind) || kind == NodeKind::Region);
    case Rule::RegionPlace:
        return hasSel && (kind == NodeKind::Header || kind == NodeKind::RootLayout ||
                          kind == NodeKind::Region);
    case Rule::BodyInsert:
        return hasSel && AcceptsBodyInsert(tree, sel);
    case Rule::AnchorInsert:
        return hasSel && AcceptsBodyInsert(tree, sel) && !IsInsideAnchor(tree, sel);
    case Rule::MediaInsert:
        return hasSel && CanInsertMedia(tree, sel, doc_.Regions().GetRegionCount());
    case Rule::Publish:
        return CanPublish(doc_.GetPathName(), tree);
    }
    return false;
}

bool CommandController::OnCommand(int commandId) {
    if (!Handles(commandId))
        return false;
    if (!IsCommandEnabled(commandId))
        return true;
    // What the command stored (recent folders, dialog values) is in the settings file when
    // it returns, for the command-line tool and other instances to read.
    struct FlushSettings {
        SettingsStore& store;
        ~FlushSettings() { store.Flush(); }
    } flush{store_};
    QWidget* parent = view_.window();
    switch (commandId) {
    case ID_INSERT_SEQUENCE:
        view_.InsertContainer(NodeKind::Sequence);
        break;
    case ID_INSERT_PARALLEL:
        view_.InsertContainer(NodeKind::Parallel);
        break;
    case ID_INSERT_ANCHOR:
        view_.InsertContainer(NodeKind::Anchor);
        break;
    case ID_INSERT_REGION:
        view_.InsertRegion();
        break;
    case ID_INSERT_REALTEXT:
    case ID_INSERT_REALPIX:
    case ID_INSERT_VIDEO:
    case ID_INSERT_AUDIO:
    case ID_INSERT_FLASH:
    case ID_INSERT_IMAGE:
    case ID_INSERT_TEXT:
        if (const MediaClipRow* row = FindMediaClipRow(MediaKind(commandId)))
            view_.InsertMediaClip(*row);
        break;
    case ID_EDIT_DELETE:
        view_.DeleteSelectedNode();
        break;
    case ID_EDIT_UNDO:
        // A drag holds nodes the step may move; it ends first, without a move.
        view_.AbandonDrag();
        editor_.Stack().undo();
        break;
    case ID_EDIT_REDO:
        view_.AbandonDrag();
        editor_.Stack().redo();
        break;
    case ID_EDIT_CUT:
        view_.CutSelected();
        break;
    case ID_EDIT_COPY:
        view_.CopySelected();
        break;
    case ID_EDIT_PASTE:
        view_.PasteAtSelection();
        break;
    case ID_EDIT_DUPLICATE:
        view_.DuplicateSelected();
        break;
    case ID_VIEW_EXPAND_ALL:
        view_.ExpandAll();
        break;
    case ID_EDIT_NODE:
        view_.EditSelected();
        break;
    case ID_CANCEL_DRAG:
        view_.CancelDrag();
        break;
    case ID_PUBLISH_LOCALLY:
        view_.PublishLocally();
        break;
    case ID_PUBLISH_REMOTELY:
        view_.PublishRemotely();
        break;
    case ID_SETTINGS_SCRIPT:
        view_.EditScriptOptions();
        break;
    case ID_SETTINGS_DURATIONS:
        view_.EditDurations();
        break;
    case ID_SETTINGS_PLAYER:
        EditPlayerAttributes(parent, editor_, store_);
        break;
    case ID_SETTINGS_BASE_ADDRESS:
        EditBaseAddresses(parent, editor_);
        break;
    case ID_FILE_PROPERTIES:
        EditDocumentProperties(parent, editor_);
        break;
    default:
        break;
    }
    return true;
}

} // namespace kelvane
