#pragma once
#include <string>
#include <string_view>

namespace kelvane {

// Writes text with LF line ends to path as a text file (each LF as CR LF). The text goes to
// a temporary file beside path, which replaces path only once it is completely written, so
// a failure never leaves a partial or emptied file behind. An existing file keeps its
// permission bits. On failure returns false and sets error to a message naming path.
bool WriteTextFile(const std::string& path, std::string_view lfText, std::string& error);

// The message for a file that could not be written: Cannot write the file "path": reason.
std::string FileWriteError(const std::string& path, const std::string& reason);

} // namespace kelvane
