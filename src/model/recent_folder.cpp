/*
 * Splits a stored "number,folder" text into its two parts and joins them again, and cuts paths at
 * their last separator. Only the first comma divides, so a folder with commas survives the round
 * trip. The path functions share one helper that takes both slash kinds.
 */
#include "model/recent_folder.h"

namespace kelvane {

RecentFolderValue ParseRecentFolder(std::string_view text) {
    RecentFolderValue v;
    // Leading blanks and a sign are accepted as a C library conversion would; the digits are
    // read with saturation so that a huge number cannot overflow.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    uint64_t n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        n = n * 10 + static_cast<unsigned>(text[i] - '0');
        // Clamping after each digit keeps the next n * 10 + 9 far inside 64 bits.
        if (n > 0xFFFFFFFFull)
            n = 0xFFFFFFFFull;
        ++i;
    }
    v.filterIndex = negative ? 0 : static_cast<uint32_t>(n);
    // The search starts at the front, not at i, so stray text after the digits is skipped:
    // "2x,/tmp" gives 2 and "/tmp".
    size_t comma = text.find(',');
    if (comma != std::string_view::npos)
        v.folder = std::string(text.substr(comma + 1));
    return v;
}

std::string FormatRecentFolder(uint32_t filterIndex, std::string_view folder) {
    std::string s = std::to_string(filterIndex);
    s += ',';
    s += folder;
    return s;
}

namespace {
size_t LastSeparator(std::string_view path) {
    return path.find_last_of("/\\");
}
} // namespace

std::string FolderOfPath(std::string_view path) {
    size_t p = LastSeparator(path);
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p));
}

std::string FileNameOfPath(std::string_view path) {
    size_t p = LastSeparator(path);
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string OfferedFileName(std::string_view remembered) {
    size_t sep = LastSeparator(remembered);
    size_t dot = remembered.rfind('.');
    std::string_view s = remembered;
    if (dot != std::string_view::npos && (sep == std::string_view::npos || dot > sep))
        s = s.substr(0, dot);
    // The cut above only happens behind sep, so sep still indexes s: "/dir/intro.rt" becomes
    // "/dir/intro", then "intro".
    if (sep != std::string_view::npos && sep < s.size())
        s = s.substr(sep + 1);
    return std::string(s);
}

} // namespace kelvane
