/*
 * Carries nodes between documents in three stages: CopyNodes gathers a subtree and the regions it
 * names, the encode and decode pair turns that into bytes and back, and MakePaste builds a change
 * that adds it to a document. Decoding treats the bytes as untrusted and hands over a result only
 * after all checks pass. MakePaste leaves the document as it is; the caller applies the returned
 * change, which groups the new regions and nodes into one composite.
 */
#include "model/node_clipboard.h"

#include <algorithm>
#include <set>

#include "model/archive.h"
#include "model/labels.h"
#include "model/tree_ops.h"

namespace kelvane {

namespace {

constexpr std::string_view kMagic = "KelvaneNodes";
// Version 2 adds the local base address after the regions; version 1 data is still read.
constexpr uint32_t kFormatVersion = 2;
// Version 1 data has the same layout but ends after the regions.
constexpr uint32_t kFormatWithoutBase = 1;
// A record takes at least level, kind, data and an empty label.
constexpr size_t kMinRecordBytes = 4 + 4 + 4 + 1;
// Serves as a divisor that bounds the region count by the bytes left, before any region is loaded.
constexpr size_t kMinRegionBytes = 26;

// The kinds that may be pasted on the Body side. Body itself and Area are not among them, so
// copying and decoding both refuse them.
bool IsBodySide(NodeKind k) {
    return IsContainer(k) || IsClip(k);
}

} // namespace

bool CanCopyNode(const PresentationTree& tree, NodeId node) {
    if (node == kNoNode || !tree.IsValid(node))
        return false;
    const NodeKind k = tree.Kind(node);
    return IsBodySide(k) || k == NodeKind::Region;
}

CopiedNodes CopyNodes(const CKelvaneDoc& doc, NodeId node) {
    CopiedNodes out;
    const PresentationTree& tree = doc.Tree();
    if (!CanCopyNode(tree, node))
        return out;
    out.localBase = doc.LocalBase();
    // Names already looked up, so a region shared by several clips is copied once, in order of
    // first use.
    std::set<std::string> named;
    tree.ForEachInSubtree(node, [&](NodeId n, uint32_t depth) {
        out.nodes.push_back({depth, tree.Node(n)});
        const NodeKind k = tree.Kind(n);
        std::string region;
        if (k == NodeKind::Region)
            region = GetRegionNodeName(tree.Label(n));
        else if (IsClip(k))
            region = GetNodeRegion(tree.Label(n));
        // Returning here ends the visit of this node, not the walk.
        if (region.empty() || !named.insert(region).second)
            return;
        // A name the document has no region for is skipped; the node that uses it is still copied.
        const int index = doc.Regions().FindRegion(region);
        if (index >= 0)
            out.regions.push_back(doc.Regions().At(static_cast<size_t>(index)));
    });
    return out;
}

// The order of writes is the format: DecodeCopiedNodes must read the same fields in the same
// order, and a change to it needs a new version number.
std::string EncodeCopiedNodes(const CopiedNodes& copied) {
    ArchiveWriter ar;
    ar.WriteBytes(kMagic);
    ar.WriteU32(kFormatVersion);
    ar.WriteU32(static_cast<uint32_t>(copied.nodes.size()));
    for (const NodeRecord& r : copied.nodes) {
        ar.WriteU32(r.level);
        ar.WriteI32(static_cast<int32_t>(r.node.kind));
        ar.WriteU32(r.node.data);
        ar.WriteString(r.node.label);
    }
    ar.WriteU32(static_cast<uint32_t>(copied.regions.size()));
    for (const CSmilRegion& r : copied.regions)
        r.Store(ar);
    ar.WriteString(copied.localBase);
    return ar.TakeBytes();
}

bool DecodeCopiedNodes(std::string_view bytes, CopiedNodes& copied, std::string& error) {
    CopiedNodes out;
    try {
        ArchiveReader ar(bytes);
        const bool ours = ar.ReadBytes(kMagic.size()) == kMagic;
        // Without the magic the version stays 0, which matches neither known version, so foreign
        // data gets the same refusal as an unknown version.
        const uint32_t version = ours ? ar.ReadU32() : 0;
        if (version != kFormatVersion && version != kFormatWithoutBase) {
            error = "the clipboard does not hold nodes of this version";
            return false;
        }
        const uint32_t count = ar.ReadU32();
        // Dividing the remaining bytes keeps a forged count from causing a huge reserve: with 100
        // bytes left at 13 per record, at most 7 nodes are accepted.
        if (count == 0 || count > ar.Remaining() / kMinRecordBytes) {
            error = "the node count does not fit the clipboard data";
            return false;
        }
        out.nodes.reserve(count);
        // The level of the last record read. Levels 0, 1, 2, 1 are accepted; 0, 2 skips a level
        // and a second 0 would start another tree, so both are refused.
        uint32_t previous = 0;
        for (uint32_t i = 0; i < count; ++i) {
            NodeRecord r;
            r.level = ar.ReadU32();
            const int32_t kind = ar.ReadI32();
            r.node.data = ar.ReadU32();
            r.node.label = ar.ReadString();
            // One top node, and each record at most one level below the one before.
            if ((i == 0) != (r.level == 0) || (i > 0 && r.level > previous + 1)) {
                error = "the nodes on the clipboard do not form a tree";
                return false;
            }
            // Checked while still an integer, so that no value outside NodeKind gets into a
            // record.
            if (kind < 0 || kind >= kNodeKindCount) {
                error = "the clipboard holds a node of an unknown kind";
                return false;
            }
            r.node.kind = static_cast<NodeKind>(kind);
            previous = r.level;
            out.nodes.push_back(std::move(r));
        }
        // Only a container, a clip or a region with its subtree is ever copied; Body-side
        // nodes below a Body-side top, nothing below a region.
        const NodeKind top = out.nodes.front().node.kind;
        // The top is tested along with the rest, so a Header or Body record at level 0 is refused
        // too.
        for (const NodeRecord& r : out.nodes) {
            const bool fits =
                top == NodeKind::Region ? out.nodes.size() == 1 : IsBodySide(r.node.kind);
            if (!fits) {
                error = "the clipboard holds nodes that cannot be pasted";
                return false;
            }
        }
        const uint32_t regions = ar.ReadU32();
        if (regions > ar.Remaining() / kMinRegionBytes) {
            error = "the region count does not fit the clipboard data";
            return false;
        }
        for (uint32_t i = 0; i < regions; ++i) {
            CSmilRegion r;
            r.Load(ar);
            out.regions.push_back(std::move(r));
        }
        if (version == kFormatVersion)
            out.localBase = ar.ReadString();
        // Leftover bytes mean the counts and the data disagree, so the whole is refused.
        if (!ar.AtEnd()) {
            error = "the clipboard data goes on after its end";
            return false;
        }
    } catch (const ArchiveError& e) {
        // A read that throws ArchiveError ends up here and becomes an ordinary refusal.
        error = e.what();
        return false;
    }
    // The caller's copied is assigned only here, so a failed decode leaves it as it was.
    copied = std::move(out);
    return true;
}

namespace {

// The first of "name 2", "name 3", ... that no region of the document has.
std::string FreeRegionName(const CKelvaneDoc& doc, const std::string& name) {
    // The number is appended to the full name, not counted up within it: a taken "video 2" becomes
    // "video 2 2".
    for (uint32_t n = 2;; ++n) {
        std::string candidate = name + " " + std::to_string(n);
        if (doc.Regions().FindRegion(candidate) < 0)
            return candidate;
    }
}

} // namespace

NodeId PasteChange::Top() const {
    // Both pointers refer to parts owned by change, so this must not be called after change is
    // destroyed.
    if (region)
        return region->Node();
    return insert && !insert->Tops().empty() ? insert->Tops().front() : kNoNode;
}

// A refusal returns an empty PasteChange, whose change is null; refusal is cleared first, so text
// in it belongs to this call.
PasteChange MakePaste(const CKelvaneDoc& doc, NodeId target, const CopiedNodes& copied,
                      std::string& refusal) {
    const PresentationTree& tree = doc.Tree();
    refusal.clear();
    if (copied.nodes.empty() || target == kNoNode || !tree.IsValid(target)) {
        refusal = kRefuseNothingHere;
        return {};
    }
    const NodeId header = GetHeaderNode(tree);
    const NodeKind targetKind = tree.Kind(target);
    PasteChange paste;
    paste.change = std::make_unique<CompositeChange>();

    if (copied.nodes.front().node.kind == NodeKind::Region) {
        NodeId parent;
        uint32_t row;
        if (targetKind == NodeKind::Header) {
            parent = target;
            row = tree.ChildCount(target);
        } else if (IsLayoutNode(targetKind)) {
            parent = tree.Parent(target);
            // Rows count from 0 among the parent's children: pasting onto the region at row 2 puts
            // the new one at row 3.
            row = tree.Row(target) + 1;
        } else {
            refusal = kRefuseRegionOutsideHeader;
            return {};
        }
        const std::string name = GetRegionNodeName(copied.nodes.front().node.label);
        CSmilRegion record;
        bool found = false;
        for (const CSmilRegion& r : copied.regions)
            if (r.name == name) {
                record = r;
                found = true;
            }
        // With no matching record among the copied regions, the new one has default values and
        // just the name from the label.
        if (!found)
            record.name = name;
        // Renaming must follow the search above, which compares against the name as copied.
        if (doc.Regions().FindRegion(record.name) >= 0)
            record.name = FreeRegionName(doc, record.name);
        auto add = std::make_unique<AddRegion>(record, parent, row);
        // The raw pointer is taken before the move; the object itself stays where it is when its
        // ownership passes to the composite.
        paste.region = add.get();
        paste.change->Add(std::move(add));
        return paste;
    }

    // Body-side nodes.
    if (targetKind == NodeKind::Script) {
        refusal = kRefuseBodyOutsideBody;
        return {};
    }
    if (targetKind == NodeKind::Header || IsLayoutNode(targetKind) ||
        IsInSubtree(tree, target, header)) {
        refusal = kRefuseBodyIntoHeader;
        return {};
    }
    NodeId parent;
    uint32_t row;
    if (!NewNodePlace(tree, target, false, parent, row)) {
        refusal = kRefuseNothingHere;
        return {};
    }
    // An anchor at any depth of the copied subtree counts, not just the top node.
    const bool holdsAnchor =
        std::any_of(copied.nodes.begin(), copied.nodes.end(),
                    [](const NodeRecord& r) { return r.node.kind == NodeKind::Anchor; });
    if (holdsAnchor && IsInsideAnchor(tree, parent)) {
        refusal = kRefuseAnchorInAnchor;
        return {};
    }

    // The regions the copied clips name: those the document lacks come along; a copied
    // region whose name is taken by a different record keeps playing where the document's
    // region of that name is.
    std::vector<NodeRecord> records = copied.nodes;
    // Rebasing works on the local records, so copied keeps its labels and can be pasted again into
    // another document.
    if (copied.localBase != doc.LocalBase())
        for (NodeRecord& r : records)
            if (IsClip(r.node.kind))
                r.node.label = RebasedClipLabel(r.node.label, copied.localBase, doc.LocalBase());
    // The child count is read before the change is applied, so added makes up for regions queued
    // earlier: with 3 children and two missing regions, the rows are 3 and 4.
    const uint32_t headerEnd = header == kNoNode ? 0 : tree.ChildCount(header);
    uint32_t added = 0;
    for (const CSmilRegion& r : copied.regions) {
        if (doc.Regions().FindRegion(r.name) >= 0 || header == kNoNode)
            continue;
        paste.change->Add(std::make_unique<AddRegion>(r, header, headerEnd + added++));
    }
    // The queued regions go under the Header, outside the place chosen for these nodes, so row is
    // still right when they are added first.
    auto insert = std::make_unique<InsertNodes>(parent, row, std::move(records));
    paste.insert = insert.get();
    paste.change->Add(std::move(insert));
    return paste;
}

} // namespace kelvane
