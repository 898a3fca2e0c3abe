#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace kelvane {
class SettingsStore;
}

namespace kelvane::cli {

// Runs one kelvane-cli command. args are the words after the program name, the command
// first: "build IN.json OUT.sms", "dump IN.sms" or "publish IN.sms [options]". Results go to
// out, messages to err: every failure is one line naming the file and what is wrong, and
// leaves no output file behind. Returns the exit code: 0 on success, 1 on failure.
//
// settings is the store that publishing reads its defaults and the FTP server from; without
// one the user's store (QtSettingsStore) is used.
int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               SettingsStore* settings = nullptr);

// The usage text printed by --help.
std::string UsageText();

} // namespace kelvane::cli
