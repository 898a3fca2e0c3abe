/*
 * Runs the command named by the first word and turns what it throws into one line on the error
 * stream and exit code 1. RunCommand looks the name up in kCommands, the same table UsageText
 * prints, and hands the remaining words on in a CommandContext. Build goes from JSON text through
 * a new document to a saved file; Dump goes the other way, from an opened document to JSON on the
 * output stream. Both report trouble by throwing Failure, not by writing it themselves.
 */
#include "cli/commands.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "cli/cli_commands.h"
#include "cli/json_io.h"
#include "model/archive.h"
#include "model/compound_file.h"

namespace kelvane::cli {

namespace {

// The empty option list makes any option a usage error. The flush comes before the stream is
// tested, so that a write that fails only when the buffer is emptied still gives exit code 1.
int Version(const CommandContext& ctx) {
    if (!ParseArguments(ctx, {}).positional.empty())
        throw UsageError(ctx.command, "expected nothing after it");
    ctx.out << kProgram << " " << KELVANE_VERSION_STRING << "\n";
    ctx.out.flush();
    return ctx.out ? 0 : 1;
}

// The commands: name, usage (the lines --help shows for it) and what runs it.
struct CliCommand {
    const char* name;
    const char* usage;
    int (*run)(const CommandContext&);
};

// The order here is the order in the help text. Each usage text ends with a line break because
// UsageText joins them with nothing between; names must differ, since RunCommand takes the first
// match.
const CliCommand kCommands[] = {
    {"build",
     "  kelvane-cli build IN.json OUT.sms\n"
     "      Write a document from a JSON description.\n",
     Build},
    {"dump",
     "  kelvane-cli dump IN.sms\n"
     "      Print a document as JSON.\n",
     Dump},
    {"import",
     "  kelvane-cli import IN.smi OUT.sms\n"
     "      Read a SMIL script into a new document; what it could not keep is listed,\n"
     "      one line per item.\n",
     Import},
    {"publish",
     "  kelvane-cli publish IN.sms [-o OUT.smi] [--remote] [--target NAME] [--indent N]\n"
     "                             [--verbose | --quiet] [--metafile | --no-metafile]\n"
     "                             [--remote --ftp-server S [--ftp-dir D] [--ftp-user U]]\n"
     "      Write the SMIL script of a document (to standard output without -o) and,\n"
     "      with --metafile, its .ram metafile. Indent, verbose and metafile default to\n"
     "      the editor's script output settings. With --ftp-server the script is uploaded\n"
     "      as the document's name with .smi (S is host, host:port or ftps://host[:port]);\n"
     "      the password comes from KELVANE_FTP_PASSWORD or is asked for at the terminal.\n",
     Publish},
    {"render-layout",
     "  kelvane-cli render-layout IN.sms OUT.png [--scale S] [--plain]\n"
     "      Draw the player window and its regions as a PNG picture of the player's\n"
     "      size times S (a whole number, default 1); --plain draws the fills only.\n",
     RenderLayout},
    {"check",
     "  kelvane-cli check IN.sms [--json]\n"
     "      List the document's problems (errors, warnings and notes), one a line or as\n"
     "      JSON. Exits with 3 when there is at least one error.\n",
     Check},
    {"timeline",
     "  kelvane-cli timeline IN.sms [--json]\n"
     "      Print when each element of the Body begins and ends, in seconds (\"?\" when\n"
     "      unknown), or as JSON in milliseconds.\n",
     Timeline},
    {"--version",
     "  kelvane-cli --version\n"
     "      Print the program's version.\n",
     Version},
};

// The storage identifier the document stream begins with (after the version word), or ""
// when it cannot be read. Only the head of the stream is read, as much as the text needs.
std::string ReadStorageIdentifier(const std::string& path) {
    // Tries the first 64 bytes, then 1024, then 16384 and so on, until the text fits or the stream
    // ends.
    for (size_t want = 64;; want *= 16) {
        std::string head;
        if (!ReadStreamHead(path, kDocumentStreamName, want, head))
            return {};
        try {
            ArchiveReader ar(head);
            // Steps over the version word; the identifier can be read only from the place after
            // it.
            ar.ReadU32();
            return ar.ReadString();
        } catch (const ArchiveError&) {
            // A head shorter than asked for means there is no more to read. A stream of exactly 64
            // bytes looks cut off at first, so it takes one more round, which asks for 1024 and
            // gets 64.
            if (head.size() < want)
                return {}; // the whole stream was read: it ends inside the text
        }
    }
}

} // namespace

// --- build --------------------------------------------------------------------------------

int Build(const CommandContext& ctx) {
    const ParsedArguments parsed = ParseArguments(ctx, {});
    if (parsed.positional.size() != 2)
        throw UsageError("build", "expected IN.json OUT.sms");
    const std::string& inPath = parsed.positional[0];
    const std::string& outPath = parsed.positional[1];

    // The text is parsed as it is read, the tree list straight into node records.
    std::error_code ec;
    // Opening a folder can succeed on some systems and fail only at the first read, so it is
    // refused here by name. An error in ec counts as no folder, and a missing file is then
    // reported by the open below.
    if (std::filesystem::is_directory(inPath, ec))
        throw Failure{inPath + ": cannot read the file: it is a folder"};
    std::ifstream in(inPath, std::ios::binary);
    if (!in)
        throw Failure{inPath + ": cannot read the file: " + std::strerror(errno)};
    JsonDocumentStream json;
    try {
        json.Parse(in);
    } catch (const Json::parse_error& e) {
        // A failed read looks to the parser like text that stops too early, so the stream is asked
        // before the JSON is blamed.
        if (in.bad())
            throw Failure{inPath + ": cannot read the file"};
        throw Failure{inPath + ": not valid JSON: " + WithoutExceptionTag(e.what())};
    } catch (const JsonInputError& e) {
        // Numbers too large to hold, such as 1e400, also arrive here, with the key they belong to.
        throw Failure{inPath + ": " + e.what()};
    }
    // Checked before anything is saved, as the save would replace the description just read.
    if (SameFile(inPath, outPath))
        throw Failure{outPath + ": is the input file; it is not overwritten"};

    LoadedDocument d(ctx.err, outPath);
    // The new document supplies the starting values: Fill changes only what the JSON names, so a
    // player without "width" keeps the width set here.
    d.doc.OnNewDocument();
    try {
        json.Fill(d.doc, d.tree);
    } catch (const JsonInputError& e) {
        // Mistakes in the description are named by the input file, while d reports warnings and
        // save failures under the output path.
        throw Failure{inPath + ": " + e.what()};
    }
    if (!d.doc.OnSaveDocument(outPath)) {
        const std::string& line = d.messages->FailureLine();
        throw Failure{line.empty() ? outPath + ": cannot save the document" : line};
    }
    d.messages->FlushWarnings();
    return 0;
}

// --- dump ---------------------------------------------------------------------------------

int Dump(const CommandContext& ctx) {
    const ParsedArguments parsed = ParseArguments(ctx, {});
    if (parsed.positional.size() != 1)
        throw UsageError("dump", "expected IN.sms");
    const std::string& inPath = parsed.positional[0];
    const std::string absPath = AbsolutePath(inPath);

    LoadedDocument d(ctx.err, inPath);
    OpenDocument(d, inPath, absPath);
    // The identifier is read from the file a second time, apart from the loaded document; if that
    // fails it is empty and the dump goes on. When writing fails, part of the JSON may already be
    // out.
    if (!WriteDocumentJson(ctx.out, d.doc, d.tree, ReadStorageIdentifier(absPath)))
        throw Failure{std::string(kProgram) + ": cannot write to standard output"};
    return 0;
}

// --- the dispatcher -----------------------------------------------------------------------

std::string UsageText() {
    std::string text = "Usage:\n";
    for (const CliCommand& c : kCommands)
        text += c.usage;
    return text;
}

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               SettingsStore* settings) {
    try {
        if (args.empty())
            throw UsageError("", "no command given");
        const std::string& command = args[0];
        // Help is answered before the table is searched, so it needs no row there.
        if (command == "--help" || command == "-h" || command == "help") {
            out << UsageText();
            out.flush();
            return out ? 0 : 1;
        }
        for (const CliCommand& c : kCommands) {
            if (command == c.name) {
                // args is known not to be empty here, so begin() + 1 is valid even when the
                // command stands alone.
                const CommandContext ctx{
                    command, {args.begin() + 1, args.end()}, out, err, settings};
                // The command's own exit code is passed on, so it may be other than 0 or 1.
                return c.run(ctx);
            }
        }
        throw UsageError("", "unknown command '" + command + "'");
    } catch (const Failure& f) {
        // Failure is not a std::exception and needs its own handler. Its line already names a file
        // or the program, whereas the one below gets the program's name put in front.
        err << OneLine(f.line) << "\n";
    } catch (const std::exception& e) {
        err << kProgram << ": " << OneLine(e.what()) << "\n";
    }
    err.flush();
    return 1;
}

} // namespace kelvane::cli
