/*
 * Turns a request to edit a tree node into a modal dialog and, after OK, one command on the
 * document editor. EditSelectedNode picks the editor by node kind; the node editors here then
 * share one path: unpack the node's label and data, fill the dialog, run it, and pack the answers
 * into a command. Nothing is written before the dialog is accepted, so Cancel leaves the document
 * as it was. After OK they return true without comparing the new values with the old.
 */
#include "view/node_editors.h"

#include <QCoreApplication>

#include "dialogs/document_commands.h"
#include "dialogs/region_dlg.h"
#include "edit/change_region_command.h"
#include "edit/document_editor.h"
#include "edit/set_node_command.h"
#include "model/document.h"
#include "model/labels.h"
#include "model/tree_ops.h"
#include "view/element_dialogs.h"

namespace kelvane {

namespace {

std::string Caption(const MediaClipRow& row) {
    return std::string("Edit ") + row.kindName + " Element";
}

} // namespace

bool EditSelectedNode(QWidget* parent, DocumentEditor& editor, NodeId node, SettingsStore& store,
                      FileChooser& chooser) {
    CKelvaneDoc& doc = editor.Document();
    PresentationTree& tree = doc.Tree();
    // The node is checked before its kind is read; an absent or stale node is simply not edited.
    if (node == kNoNode || !tree.IsValid(node))
        return false;
    const NodeKind kind = tree.Kind(node);
    switch (kind) {
    case NodeKind::RootLayout:
        return EditPlayerAttributes(parent, editor, store);
    case NodeKind::Region:
        return EditRegion(parent, editor, node);
    case NodeKind::Anchor:
        return EditHyperlink(parent, editor, node);
    default:
        break;
    }
    // The remaining kinds are looked up in the clip table, whose row supplies the caption, file
    // filter and settings key. A kind without a row falls through to the final false.
    if (const MediaClipRow* row = FindMediaClipRow(kind)) {
        if (IsStreamClip(kind))
            return EditClip(parent, editor, node, *row, store, chooser);
        return EditElement(parent, editor, node, *row, store, chooser);
    }
    return false;
}

bool EditClip(QWidget* parent, DocumentEditor& editor, NodeId node, const MediaClipRow& row,
              SettingsStore& store, FileChooser& chooser) {
    CKelvaneDoc& doc = editor.Document();
    PresentationTree& tree = doc.Tree();
    // One label holds both region and location: GetNodeRegion and GetNodeLocation take it apart
    // for the dialog, and MakeClipLabel joins them again afterwards.
    const std::string label(tree.Label(node));
    // Begin and end share this single value, which is also the starting point for the new one: the
    // new begin is put into it first, then the new end into that result.
    const uint32_t data = tree.Data(node);

    CEditClipDlg dlg(store, chooser, parent);
    dlg.SetCaption(Caption(row));
    dlg.SetRegion(GetNodeRegion(label));
    dlg.SetLocation(GetNodeLocation(label));
    dlg.SetBegin(ClipBeginMs(data));
    dlg.SetEnd(ClipEndMs(data));
    dlg.SetRegionNameList(doc.Regions().GetRegionNameList());
    dlg.SetSettingsKey(row.settingsKey);
    dlg.SetFilter(row.filter);
    dlg.SetLocalBase(doc.LocalBase());
    // Audio plays without a display region; every other stream needs one.
    dlg.SetRegionRequired(row.kind != NodeKind::RealAudio);
    if (dlg.exec() != QDialog::Accepted)
        return false;

    // The base is stripped before the label is built, because the label is what the node stores.
    const std::string location = StripLocalBase(dlg.Location(), doc.LocalBase());
    editor.Make<SetNodeCommand>(
        node,
        PresentationNode{tree.Kind(node), WithClipEnd(WithClipBegin(data, dlg.Begin()), dlg.End()),
                         MakeClipLabel(dlg.Region(), location)},
        QCoreApplication::translate("NodeEditors", "Edit Clip"));
    return true;
}

bool EditElement(QWidget* parent, DocumentEditor& editor, NodeId node, const MediaClipRow& row,
                 SettingsStore& store, FileChooser& chooser) {
    CKelvaneDoc& doc = editor.Document();
    PresentationTree& tree = doc.Tree();
    const std::string label(tree.Label(node));

    CEditElementDlg dlg(store, chooser, parent);
    dlg.SetCaption(Caption(row));
    dlg.SetRegion(GetNodeRegion(label));
    dlg.SetLocation(GetNodeLocation(label));
    // Here the node's whole data value is the duration, unlike EditClip, where it carries two
    // times.
    dlg.SetDuration(tree.Data(node));
    dlg.SetRegionNameList(doc.Regions().GetRegionNameList());
    dlg.SetSettingsKey(row.settingsKey);
    dlg.SetFilter(row.filter);
    if (dlg.exec() != QDialog::Accepted)
        return false;

    // The location is kept as the dialog returns it: a file picked with Browse stays a full
    // path here.
    editor.Make<SetNodeCommand>(node,
                                PresentationNode{tree.Kind(node), dlg.Duration(),
                                                 MakeClipLabel(dlg.Region(), dlg.Location())},
                                QCoreApplication::translate("NodeEditors", "Edit Element"));
    return true;
}

bool EditHyperlink(QWidget* parent, DocumentEditor& editor, NodeId node) {
    CKelvaneDoc& doc = editor.Document();
    PresentationTree& tree = doc.Tree();
    const std::string label(tree.Label(node));

    CHyperlinkDlg dlg(parent);
    // An anchor without a link carries a placeholder label, which must not appear in the dialog as
    // if it were a URL. Any other label is shown unchanged.
    dlg.SetUrl(label == kAnchorLabel ? std::string() : label);
    if (dlg.exec() != QDialog::Accepted)
        return false;

    // Only the label is replaced; the kind and data are passed on from the node, since the command
    // takes a complete node.
    editor.Make<SetNodeCommand>(node, PresentationNode{tree.Kind(node), tree.Data(node), dlg.Url()},
                                QCoreApplication::translate("NodeEditors", "Edit Hyperlink"));
    return true;
}

bool EditRegion(QWidget* parent, DocumentEditor& editor, NodeId node) {
    CKelvaneDoc& doc = editor.Document();
    PresentationTree& tree = doc.Tree();
    // The node holds no index into the region list; the name in its label is the only link to the
    // record, so the two must be renamed together.
    const std::string oldName = GetRegionNodeName(tree.Label(node));
    const int index = doc.Regions().FindRegion(oldName);
    if (index < 0)
        return false;

    // A reference into the document's list, not a copy. It is used only to fill the dialog, before
    // the command changes the record.
    const CSmilRegion& region = doc.Regions().At(static_cast<size_t>(index));
    const PlayerAttributes& player = doc.Player();
    CRegionDlg dlg(parent);
    dlg.SetRegion(region);
    dlg.SetEntryName(region.name);
    dlg.SetPlayerSize(player.width, player.height);
    dlg.SetFallbackColor(player.color);
    // The list includes this region's own name, which SetEntryName has given to the dialog
    // separately.
    dlg.SetRegionNameList(doc.Regions().GetRegionNameList());
    if (dlg.exec() != QDialog::Accepted)
        return false;

    // The record, the node and, for a new name, every clip that played there: one step.
    editor.Make<ChangeRegionCommand>(node, dlg.Region());
    return true;
}

} // namespace kelvane
