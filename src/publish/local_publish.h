#pragma once
#include <string>
#include <string_view>

#include "model/presentation_tree.h"
#include "script/smil_writer.h"

namespace kelvane {

// The script text (LF line ends) with the structural problems the writer counted.
struct GeneratedScript {
    std::string text;
    int errors = 0;
    int warnings = 0;
};

// The name the save dialog proposes for a script: the document title without its
// extension, or "script" when the title is empty.
std::string ProposedScriptName(std::string_view documentTitle);

// Whether the presentation may be published: it has been saved (documentPath is not empty)
// and its Body holds something.
bool CanPublish(std::string_view documentPath, const PresentationTree& tree);

// Runs the writer over the presentation. target is the name shown in the closing comment.
GeneratedScript GenerateScript(const PresentationTree& tree, const ScriptInputs& inputs,
                               std::string_view target, bool remote);

// Writes script text (LF line ends) to path as a text file (CR LF). The old file is replaced
// only after a complete write; on failure returns false with a message naming the file.
bool WriteScriptFile(const std::string& path, std::string_view text, std::string& error);

// True when both paths name the same file: the same existing file (through links too), or,
// when either does not exist yet, the same absolute path. False when either is empty.
bool NamesSameFile(const std::string& a, const std::string& b);

// What the status bar says after publishing: "Published <where>: N error(s), M warning(s)",
// with the writer's counts.
std::string PublishedStatusText(std::string_view where, int errors, int warnings);

// What Publish Locally did.
struct LocalPublishResult {
    bool ok = false;
    std::string error;        // the failure message, naming the file
    std::string metafilePath; // the metafile written, empty when none
    int errors = 0;           // the writer's counts
    int warnings = 0;
};

// The steps of Publish Locally after the user chose scriptPath: the script with local
// addresses, and with genRam the document's metafile beside the document, pointing at the
// script written. A script path that names the metafile's own file is refused before anything
// is written; a script that cannot be written ends the steps before the metafile; a failed
// metafile leaves the script in place.
LocalPublishResult PublishLocally(const PresentationTree& tree, const ScriptInputs& inputs,
                                  const std::string& scriptPath, bool genRam);

} // namespace kelvane
