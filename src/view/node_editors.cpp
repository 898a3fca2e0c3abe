#include "view/node_editors.h"

#include "dialogs/document_commands.h"
#include "dialogs/region_dlg.h"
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

bool EditSelectedNode(QWidget* parent, PresentationTree& tree, NodeId node, CKelvaneDoc& doc,
                      SettingsStore& store, FileChooser& chooser) {
    if (node == kNoNode || !tree.IsValid(node))
        return false;
    const NodeKind kind = tree.Kind(node);
    switch (kind) {
    case NodeKind::RootLayout:
        return EditPlayerAttributes(parent, doc, store);
    case NodeKind::Region:
        return EditRegion(parent, tree, node, doc);
    case NodeKind::Anchor:
        return EditHyperlink(parent, tree, node, doc);
    default:
        break;
    }
    if (const MediaClipRow* row = FindMediaClipRow(kind)) {
        if (IsStreamClip(kind))
            return EditClip(parent, tree, node, *row, doc, store, chooser);
        return EditElement(parent, tree, node, *row, doc, store, chooser);
    }
    return false;
}

bool EditClip(QWidget* parent, PresentationTree& tree, NodeId node, const MediaClipRow& row,
              CKelvaneDoc& doc, SettingsStore& store, FileChooser& chooser) {
    const std::string& label = tree.Label(node);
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

    const std::string location = StripLocalBase(dlg.Location(), doc.LocalBase());
    tree.SetLabel(node, MakeClipLabel(dlg.Region(), location));
    tree.SetData(node, WithClipEnd(WithClipBegin(data, dlg.Begin()), dlg.End()));
    doc.SetModifiedFlag(true);
    return true;
}

bool EditElement(QWidget* parent, PresentationTree& tree, NodeId node, const MediaClipRow& row,
                 CKelvaneDoc& doc, SettingsStore& store, FileChooser& chooser) {
    const std::string& label = tree.Label(node);

    CEditElementDlg dlg(store, chooser, parent);
    dlg.SetCaption(Caption(row));
    dlg.SetRegion(GetNodeRegion(label));
    dlg.SetLocation(GetNodeLocation(label));
    dlg.SetDuration(tree.Data(node));
    dlg.SetRegionNameList(doc.Regions().GetRegionNameList());
    dlg.SetSettingsKey(row.settingsKey);
    dlg.SetFilter(row.filter);
    if (dlg.exec() != QDialog::Accepted)
        return false;

    // The location is kept as the dialog returns it: a file picked with Browse stays a full
    // path here.
    tree.SetLabel(node, MakeClipLabel(dlg.Region(), dlg.Location()));
    tree.SetData(node, dlg.Duration());
    doc.SetModifiedFlag(true);
    return true;
}

bool EditHyperlink(QWidget* parent, PresentationTree& tree, NodeId node, CKelvaneDoc& doc) {
    const std::string& label = tree.Label(node);

    CHyperlinkDlg dlg(parent);
    dlg.SetUrl(label == kAnchorLabel ? std::string() : label);
    if (dlg.exec() != QDialog::Accepted)
        return false;

    tree.SetLabel(node, dlg.Url());
    doc.SetModifiedFlag(true);
    return true;
}

bool EditRegion(QWidget* parent, PresentationTree& tree, NodeId node, CKelvaneDoc& doc) {
    const std::string oldName = GetRegionNodeName(tree.Label(node));
    const int index = doc.Regions().FindRegion(oldName);
    if (index < 0)
        return false;

    const CSmilRegion& region = doc.Regions().At(static_cast<size_t>(index));
    const PlayerAttributes& player = doc.Player();
    CRegionDlg dlg(parent);
    dlg.SetRegion(region);
    dlg.SetEntryName(region.name);
    dlg.SetPlayerSize(player.width, player.height);
    dlg.SetFallbackColor(player.color);
    dlg.SetRegionNameList(doc.Regions().GetRegionNameList());
    if (dlg.exec() != QDialog::Accepted)
        return false;

    const CSmilRegion edited = dlg.Region();
    doc.Regions().At(static_cast<size_t>(index)) = edited;
    tree.SetLabel(node, MakeRegionLabel(edited.name, edited.fit));
    if (!oldName.empty() && oldName != edited.name) {
        RenameRegionReferences(tree, oldName, edited.name);
    }
    doc.SetModifiedFlag(true);
    return true;
}

} // namespace kelvane
