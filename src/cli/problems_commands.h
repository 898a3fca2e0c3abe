#pragma once
// kelvane-cli check and timeline: they read a document and print what the problem checker
// and the timeline find in it.
#include "cli/cli_support.h"
#include "model/problems.h"

namespace kelvane::cli {

// Exit code of check when the document has at least one error.
inline constexpr int kExitProblems = 3;

// check IN.sms [--json] with media files found by fileExists: 0 without errors,
// kExitProblems with errors. Throws Failure when it cannot run. Check uses the file system.
int CheckWith(const CommandContext& ctx, const FileExists& fileExists);

} // namespace kelvane::cli
