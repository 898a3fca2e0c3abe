#pragma once
#include <string>
#include <string_view>

namespace kelvane {

// Writes text with LF line ends to path as a text file (each LF as CR LF), through an
// AtomicFile (base/atomic_file.h): a symbolic link is followed, a target that is not a regular
// file is refused, and a failure never leaves a partial or emptied file behind. On failure
// returns false and sets error to a message naming path.
bool WriteTextFile(const std::string& path, std::string_view lfText, std::string& error);

// The message for a file that could not be written: Cannot write the file "path": reason.
std::string FileWriteError(const std::string& path, const std::string& reason);

} // namespace kelvane
