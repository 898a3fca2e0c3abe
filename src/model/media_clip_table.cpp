#include "model/media_clip_table.h"

namespace kelvane {

const std::array<MediaClipRow, 7>& MediaClipTable() {
    static const std::array<MediaClipRow, 7> rows{{
        {NodeKind::RealText, "RealText", "Insert RealText Sequence", "rt", "DirRT",
         "RealText Scripts (*.rt)|*.rt||"},
        {NodeKind::RealPix, "RealPix", "Insert RealPix Sequence", "rp", "DirRP",
         "RealPix Scripts (*.rp)|*.rp||"},
        {NodeKind::RealMedia, "RealMedia", "Insert RealMedia Stream", "rm", "DirRM",
         "RealMedia Files (*.rm)|*.rm||"},
        {NodeKind::RealAudio, "RealAudio", "Insert RealAudio Stream", "ra", "DirRA",
         "RealAudio Files (*.ra; *.rm; *.rmj)|*.ra;*.rm;*.rmj||"},
        {NodeKind::Flash, "Flash", "Insert Flash Stream", "swf", "DirSWF",
         "Flash Files (*.swf)|*.swf||"},
        // The Image row's default extension is "img" although its patterns are gif and jpg.
        {NodeKind::Image, "Image", "Insert Image", "img", "DirIMG",
         "Image Files (*.gif; *.jpg)|*.gif;*.jpg||"},
        {NodeKind::Text, "Text", "Insert Text", "txt", "DirTXT", "Text Files (*.txt)|*.txt||"},
    }};
    return rows;
}

const MediaClipRow* FindMediaClipRow(NodeKind kind) {
    for (const MediaClipRow& row : MediaClipTable())
        if (row.kind == kind) return &row;
    return nullptr;
}

uint32_t InitialClipData(const MediaClipRow& row, uint32_t textDurationMs,
                         uint32_t imageDurationMs) {
    switch (row.kind) {
    case NodeKind::Image: return imageDurationMs;
    case NodeKind::Text: return textDurationMs;
    default: return 0;
    }
}

}  // namespace kelvane
