#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/document.h"
#include "model/document_changes.h"
#include "model/region.h"

namespace kelvane {

// What Cut and Copy put on the clipboard: a node with its subtree as records in pre-order
// (level 0 for the copied node), and the region records that the copied clips name (for a
// region node, its own record).
struct CopiedNodes {
    std::vector<NodeRecord> nodes;
    std::vector<CSmilRegion> regions;
    // The local base address of the document they were copied from, against which their
    // relative clip locations are read.
    std::string localBase;
    bool operator==(const CopiedNodes&) const = default;
};

// The MIME type of the copied records.
inline constexpr const char* kNodesMimeType = "application/x-kelvane-nodes";

// Whether a node may be cut, copied or duplicated: a container, a clip or a region; never
// the four fixed nodes.
bool CanCopyNode(const PresentationTree& tree, NodeId node);

// The node with its subtree and the regions its clips name (those the document has).
CopiedNodes CopyNodes(const CKelvaneDoc& doc, NodeId node);

// The bytes of the MIME data, and back. Decoding checks every count and length against the
// bytes before it allocates; false with a reason for anything that is not such data.
std::string EncodeCopiedNodes(const CopiedNodes& copied);
bool DecodeCopiedNodes(std::string_view bytes, CopiedNodes& copied, std::string& error);

// The change that pastes copied at target by the placing rule of new nodes (the Body or a
// container: last child; a clip: right after it; for a region: the Header takes it as its
// last child, the Root Layout or a region right after itself). A pasted region whose name is
// taken gets the first free name "name 2", "name 3", .... A clip whose region the document
// lacks brings the copied region along (appended to the region list, its node the Header's
// last child), unless a region of that name exists (then the clip plays there). Copied
// under another local base address, a clip's location is rebased onto the document's, so
// that it names the same file (RebasedClipLabel).
// change is null, with the reason in refusal, when target cannot take the nodes: Body nodes
// into the Header or onto the Script, a region outside the Header, an anchor inside an
// anchor.
struct PasteChange {
    std::unique_ptr<CompositeChange> change;
    // The part that makes the pasted node (owned by change).
    const InsertNodes* insert = nullptr;
    const AddRegion* region = nullptr;
    // The pasted node, once the change is applied.
    NodeId Top() const;
};
PasteChange MakePaste(const CKelvaneDoc& doc, NodeId target, const CopiedNodes& copied,
                      std::string& refusal);

// Refusal texts.
inline constexpr const char* kRefuseBodyIntoHeader =
    "Elements of the Body cannot be pasted into the Header.";
inline constexpr const char* kRefuseBodyOutsideBody =
    "Elements of the Body can only be pasted into the Body.";
inline constexpr const char* kRefuseRegionOutsideHeader =
    "A region can only be pasted into the Header, onto the Root Layout or a region.";
inline constexpr const char* kRefuseAnchorInAnchor =
    "An anchor cannot be pasted inside another anchor.";
inline constexpr const char* kRefuseNothingHere = "Nothing can be pasted there.";

} // namespace kelvane
