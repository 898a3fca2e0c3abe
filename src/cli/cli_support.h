#pragma once
// What every kelvane-cli command shares: its context, its one failure line, the option
// parser, and the document loaded as the editor loads it.
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/document.h"
#include "model/presentation_tree.h"
#include "model/tree_archive.h"

namespace kelvane {
class SettingsStore;
}

namespace kelvane::cli {

inline constexpr const char* kProgram = "kelvane-cli";

// A command's failure: the one line it prints on standard error.
struct Failure {
    std::string line;
};

// A failure in how the command was called: "kelvane-cli CMD: WHAT (see kelvane-cli --help)".
Failure UsageError(const std::string& command, const std::string& what);

// What a command runs with: its name, the words after it, the streams, and the settings store
// (null: the user's own).
struct CommandContext {
    std::string command;
    std::vector<std::string> args;
    std::ostream& out;
    std::ostream& err;
    SettingsStore* settings = nullptr;
};

// One option a command accepts: its long name with the dashes ("--indent"), whether it takes
// a value, and its one-letter form, if any ('o' for "-o").
struct OptionSpec {
    const char* name;
    bool takesValue = false;
    char shortName = 0;
};

// The command line of one command, in the order given.
struct ParsedArguments {
    struct Option {
        const OptionSpec* spec;
        std::string value;
    };
    std::vector<Option> options;
    std::vector<std::string> positional;
};

// Parses ctx.args with getopt_long: "--name value", "--name=value", "-o value", "-ovalue",
// "--" ends the options, "-" is a positional word. Long names must be given in full. An
// unknown option, a missing value or a value given to an option that takes none is a
// UsageError naming the option.
ParsedArguments ParseArguments(const CommandContext& ctx, std::span<const OptionSpec> specs);

// Messages of several lines (the document's warning) as one line: each line break, with the
// blanks around it, becomes a single blank.
std::string OneLine(std::string_view text);

// The document's messages. Warnings are held until the load or save they belong to has
// succeeded (FlushWarnings prints them, one line each), so that a failure prints only its one
// line; a failed load or save is kept for the command to report as that line.
class CliMessages : public DocumentMessages {
  public:
    CliMessages(std::ostream& err, std::string shownPath)
        : err_(err), shown_(std::move(shownPath)) {}
    void Warning(const std::string& text) override;
    void LoadFailed(const std::string&, const std::string& reason) override;
    void SaveFailed(const std::string&, const std::string& reason) override;
    const std::string& FailureLine() const { return failure_; }
    void FlushWarnings();

  private:
    std::ostream& err_;
    std::string shown_;
    std::string failure_;
    std::vector<std::string> warnings_;
};

// A document with the tree it stores, as the editor's document and view hold them.
struct LoadedDocument {
    CKelvaneDoc doc;
    PresentationTree& tree = doc.Tree();
    std::unique_ptr<CliMessages> messages;

    LoadedDocument(std::ostream& err, const std::string& shownPath);
};

// Opens the document at absPath and prints its warnings; a failure names it as shownPath and
// is the only line printed.
void OpenDocument(LoadedDocument& d, const std::string& shownPath, const std::string& absPath);

std::string AbsolutePath(const std::string& path);

// True when both name the same existing file.
bool SameFile(const std::string& a, const std::string& b);

// A library message without its "[json.exception.parse_error.101] "-style tag.
std::string WithoutExceptionTag(const std::string& what);

} // namespace kelvane::cli
