#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane {

// A "%d,%s" settings value of the remembering file chooser: the filter index (the decimal
// number at the start, 0 when there is none) and the folder (everything after the first
// comma; empty when there is no comma).
struct RecentFolderValue {
    uint32_t filterIndex = 0;
    std::string folder;
};

RecentFolderValue ParseRecentFolder(std::string_view text);
std::string FormatRecentFolder(uint32_t filterIndex, std::string_view folder);

// The folder part of a full path: up to, not including, its last separator ("/" or "\").
std::string FolderOfPath(std::string_view path);
// The file name of a path: after its last separator.
std::string FileNameOfPath(std::string_view path);
// The name offered from a remembered file name: its folder part and its extension removed
// (the extension only when its "." comes after the last separator). "intro.rt" -> "intro".
std::string OfferedFileName(std::string_view remembered);

} // namespace kelvane
