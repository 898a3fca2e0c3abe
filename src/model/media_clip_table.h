#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/node_kind.h"

namespace kelvane {

// One media kind the editor inserts: what the file chooser shows and which settings key
// remembers its folder.
struct MediaClipRow {
    NodeKind kind;
    const char* kindName;         // "RealText"
    const char* chooserTitle;     // "Insert RealText Sequence"
    const char* defaultExtension; // "rt", without the dot
    const char* settingsKey;      // "DirRT"
    const char* filter;           // "RealText Scripts (*.rt)|*.rt||"
};

// The seven rows in their fixed order: RealText, RealPix, RealMedia, RealAudio, Flash,
// Image, Text.
const std::array<MediaClipRow, 7>& MediaClipTable();

// The row of a clip kind (9..15), or nullptr for any other kind.
const MediaClipRow* FindMediaClipRow(NodeKind kind);

// The data word a new clip of the row starts with: the default duration for Image and Text,
// 0 (begin and end not set) for the stream clips.
uint32_t InitialClipData(const MediaClipRow& row, uint32_t textDurationMs,
                         uint32_t imageDurationMs);

// One extension a file dropped on the tree may have, and the kind of clip it becomes.
struct MediaExtensionRow {
    const char* extension; // lower case, without the dot
    NodeKind kind;
};

// The eight extensions a dropped file is recognised by: rt, rp, ra, rm, swf, jpg, gif, txt.
// A ".rm" file is always a RealMedia clip; rmj and jpeg are not recognised.
const std::array<MediaExtensionRow, 8>& MediaExtensionTable();

// The row whose extension equals ext exactly, or nullptr.
const MediaExtensionRow* FindMediaExtension(std::string_view ext);

// The extension of the file a path names: the text after the last '.' of its file name,
// ASCII letters lower-cased; empty when the name holds no '.'. Both '/' and '\' separate
// folders, so a dot in a folder name is no extension.
std::string FileNameExtension(std::string_view path);

} // namespace kelvane
