#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/presentation_tree.h"
#include "model/region.h"

namespace kelvane {

// What can be wrong with a presentation, in the order the problems of one node are listed.
enum class ProblemCode : uint8_t {
    AnchorWithoutReference, // error: an anchor in the Body labelled exactly "Anchor"
    EmptyContainer,         // warning: a Sequence, Parallel or Anchor in the Body without children
    UnknownRegion,          // error: a clip in the Body naming a region the document lacks
    InvalidRegionId,        // error: a region name that is not an XML name (on the region)
    DuplicateRegionId,      // error: a region named like an earlier one (on the later region)
    NestedAnchor,           // error: an anchor in the Body inside another anchor
    UnwrittenNode,          // warning: a node in the Body the script leaves out, with its subtree
    ClipOutsideBody,        // warning: a clip outside the Body, never published
    ClipTimes,              // warning: a stream clip whose end is set and not after its begin
    ZeroDuration,           // warning: an image or text clip without a duration
    RegionOutsidePlayer,    // warning: a region reaching beyond the player (on the region)
    UnusedRegion,           // info: a region no clip in the Body plays in (on the region)
    MissingMedia,           // warning: a clip whose local media file does not exist
};
inline constexpr int kProblemCodeCount = 13;

enum class ProblemSeverity : uint8_t { Error, Warning, Info };

ProblemSeverity SeverityOf(ProblemCode code);
// "anchor-without-reference", "empty-container", ...
const char* CodeName(ProblemCode code);
// "error", "warning" or "info".
const char* SeverityName(ProblemSeverity severity);

inline constexpr uint32_t kNoRegion = UINT32_MAX;

// One problem: on a node (node and its pre-order index, counting the Script root as 0) or on
// a region (its index in the document's region list).
struct Problem {
    ProblemCode code = ProblemCode::AnchorWithoutReference;
    NodeId node = kNoNode;
    uint32_t index = 0;          // pre-order index of node; unused for region problems
    uint32_t region = kNoRegion; // index in the region list, for region problems
    std::string path;            // missing-media: the file looked for
    bool OnRegion() const { return region != kNoRegion; }
    bool operator==(const Problem&) const = default;
};

// Whether a local file is there. The checker asks it for every clip's media file.
using FileExists = std::function<bool(const std::string& path)>;
// The file system's answer: the path names something that is not a folder.
bool FileExistsOnDisk(const std::string& path);
// The same answers with each folder read once: a file is there when its folder lists it as
// something other than a folder (a symbolic link is followed). A folder that is missing
// holds nothing; one that cannot be listed is asked file by file. For many files in few
// folders, where one look-up per file would cost far more than the listing.
FileExists FolderListingFileExists();

// Everything the checker reads.
struct CheckInputs {
    const PresentationTree* tree = nullptr;
    const std::vector<CSmilRegion>* regions = nullptr;
    PlayerAttributes player;
    // Where relative media locations are looked for: the local base address, or the
    // document's folder when that is empty (no folder: relative locations are not looked at).
    std::string localBase;
    std::string documentFolder;
};

// The problems of the presentation, nodes in pre-order (one node's in code order), then the
// regions' in region-list order. With fileExists, missing media files are reported too;
// without it, missing-media is left out (see CollectMediaFiles).
std::vector<Problem> CheckPresentation(const CheckInputs& in, const FileExists& fileExists = {});

// A clip of the Body whose media is a local file, as the checker looks for it.
struct MediaFile {
    NodeId node = kNoNode;
    uint32_t index = 0; // pre-order
    std::string path;   // the file looked for, with slashes as folder separators
};
// The local media files of the Body's clips, in pre-order. Cheap: no file is looked at, so
// that the looking can be done elsewhere (another thread) with FindMissingMedia.
std::vector<MediaFile> CollectMediaFiles(const CheckInputs& in);
// The missing-media problems of the files that fileExists does not find, in the given order.
std::vector<Problem> FindMissingMedia(const std::vector<MediaFile>& files,
                                      const FileExists& fileExists);
// Both lists in the checker's order (each already in that order).
std::vector<Problem> MergeProblems(std::vector<Problem> structural, std::vector<Problem> media);

// The file a clip's location names, or nothing when it is not a local file (a URL with a
// scheme of two or more characters) or is relative with no folder to take it against.
// Backslashes are folder separators; a relative location is taken against the local base
// address, or the document's folder when that is empty.
std::optional<std::string> LocalMediaPath(std::string_view location, std::string_view localBase,
                                          std::string_view documentFolder);
// The folder of a document path ("" for a name without folder); both separators count.
std::string DocumentFolder(std::string_view documentPath);

// An XML 1.0 (Fifth Edition) Name: what a SMIL region id must be. Text that is not valid
// UTF-8 is not a name.
bool IsXmlName(std::string_view text);

// The node's path from below the Script root, "Body › Sequence › main - intro.rm"; a deep
// node shows its first two and last four steps around "…".
std::string NodePath(const PresentationTree& tree, NodeId node);
// Where a problem is: the node's path or the region's name.
std::string ProblemPlace(const Problem& p, const PresentationTree& tree,
                         const std::vector<CSmilRegion>& regions);
// The places of a whole list in the checker's order, with one walk of the tree.
std::vector<std::string> ProblemPlaces(const std::vector<Problem>& problems,
                                       const PresentationTree& tree,
                                       const std::vector<CSmilRegion>& regions);
// One sentence saying what is wrong. The tree, regions and player must be those checked; a
// node removed since is described without its data.
std::string ProblemMessage(const Problem& p, const PresentationTree& tree,
                           const std::vector<CSmilRegion>& regions, const PlayerAttributes& player);

struct ProblemCounts {
    size_t errors = 0, warnings = 0, infos = 0;
};
ProblemCounts CountProblems(const std::vector<Problem>& problems);

} // namespace kelvane
