/*
 * Holds two fixed tables, one describing the clip kinds for insertion and one mapping file
 * extensions to kinds, with linear lookups over them. For a path, FileNameExtension produces the
 * lower-case key that FindMediaExtension expects, and the kind found there leads to a row through
 * FindMediaClipRow. The tables are function-local statics that are never changed, so returned row
 * pointers stay valid until the program exits.
 */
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
        if (row.kind == kind)
            return &row;
    return nullptr;
}

uint32_t InitialClipData(const MediaClipRow& row, uint32_t textDurationMs,
                         uint32_t imageDurationMs) {
    // Image and Text have no timing of their own, so their data word carries a duration in
    // milliseconds; the other kinds start at 0.
    switch (row.kind) {
    case NodeKind::Image:
        return imageDurationMs;
    case NodeKind::Text:
        return textDurationMs;
    default:
        return 0;
    }
}

// Separate from the chooser filters: jpg and gif share one kind, and the Image row's default
// extension "img" has no entry here.
const std::array<MediaExtensionRow, 8>& MediaExtensionTable() {
    static const std::array<MediaExtensionRow, 8> rows{{
        {"rt", NodeKind::RealText},
        {"rp", NodeKind::RealPix},
        {"ra", NodeKind::RealAudio},
        {"rm", NodeKind::RealMedia},
        {"swf", NodeKind::Flash},
        {"jpg", NodeKind::Image},
        {"gif", NodeKind::Image},
        {"txt", NodeKind::Text},
    }};
    return rows;
}

// The comparison is case-sensitive, so "RM" finds nothing; an empty extension matches no row
// either.
const MediaExtensionRow* FindMediaExtension(std::string_view ext) {
    for (const MediaExtensionRow& row : MediaExtensionTable())
        if (ext == row.extension)
            return &row;
    return nullptr;
}

std::string FileNameExtension(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder: "clips.old/intro" has no extension,
    // while "clips.old/intro.RM" gives "rm". A name ending in a dot also gives an empty result.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    std::string ext(path.substr(dot + 1));
    // Done by hand so that the locale plays no part; bytes outside A to Z, such as those of UTF-8
    // letters, pass unchanged.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

} // namespace kelvane
