#pragma once
#include <array>
#include <cstdint>

#include "model/node_kind.h"

namespace kelvane {

// One media kind the editor inserts: what the file chooser shows and which settings key
// remembers its folder.
struct MediaClipRow {
    NodeKind kind;
    const char* kindName;          // "RealText"
    const char* chooserTitle;      // "Insert RealText Sequence"
    const char* defaultExtension;  // "rt", without the dot
    const char* settingsKey;       // "DirRT"
    const char* filter;            // "RealText Scripts (*.rt)|*.rt||"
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

}  // namespace kelvane
