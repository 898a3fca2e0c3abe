#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/presentation_tree.h"
#include "model/region.h"

namespace kelvane {

class CKelvaneDoc;

// What a SMIL script gives besides its tree.
struct ImportedScript {
    PlayerAttributes player;
    std::vector<CSmilRegion> regions;
    std::string localBase;
    std::string remoteBase;
    std::string title, subject, author;
};

// The outcome of reading a script.
struct SmilReadResult {
    // A presentation was made (with or without report lines).
    bool ok = false;
    // When not ok: what is wrong, one line ("line 3: not well-formed XML: ...").
    std::string error;
    // What the presentation could not keep, one line per item in script order, each
    // beginning with "line N: ".
    std::vector<std::string> report;
};

// Reads a SMIL script into tree (emptied first) and script: the four fixed nodes, a Region
// node per region, and the Body's sequences, parallel groups, anchors and clips. The script's
// own warning and error comments give back the empty containers the writer left out. The
// parser reads no DTD and no external entity, uses no network and bounds entity expansion;
// any depth of nesting is read without recursion.
//
// On failure the tree and script hold whatever was read so far and are to be thrown away.
SmilReadResult ReadSmilScript(std::string_view text, PresentationTree& tree,
                              ImportedScript& script);
// The same from a file, read a piece at a time. A file that cannot be read fails with
// "cannot read the file: ...".
SmilReadResult ReadSmilScriptFile(const std::string& path, PresentationTree& tree,
                                  ImportedScript& script);

// Makes doc a new presentation holding what a script gave: the tree that was read (swapped
// in, so that tree is left with the document's old one), the regions, player attributes, base
// addresses and the summary's title, subject and author. The document is untitled, has no
// path (saving asks for a name) and is modified. The observers hear a reset, then each part.
void ApplyImportedScript(CKelvaneDoc& doc, PresentationTree& tree, const ImportedScript& script);

// --- Values of SMIL 1.0 attributes ---

// A clock value in milliseconds: "5s", "5.5s", "500ms", "2min", "1h", "1:30", "00:01:30.5"
// (a fraction finer than a millisecond is cut off). Blanks around the value are allowed. A
// value beyond 64 bits of milliseconds gives the largest one. Nothing for any other text.
std::optional<uint64_t> ParseClockValue(std::string_view text);
// A colour: "#RGB", "#RRGGBB" or one of the sixteen colour names of HTML 4, in any case, as a
// colour value (red in the lowest byte). Nothing for any other text.
std::optional<ColorValue> ParseColorValue(std::string_view text);
// The inverse of FileUrl: the path of a "file://" URL. A URL that FileUrl does not make
// (host part, no slash after "file://") gives what follows "file://".
std::string PathOfFileUrl(std::string_view url);
// The "file://" prefix, in any case.
bool IsFileUrl(std::string_view text);

} // namespace kelvane
