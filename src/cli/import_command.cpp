#include <iostream>
#include <string>

#include "cli/cli_commands.h"
#include "script/smil_reader.h"

namespace kelvane::cli {

// kelvane-cli import IN.smi OUT.sms: the script read into a new presentation, saved through
// the ordinary save. What the presentation could not keep goes to standard output, one line
// per item; a script that cannot be read leaves no output file.
int Import(const CommandContext& ctx) {
    const ParsedArguments parsed = ParseArguments(ctx, {});
    if (parsed.positional.size() != 2)
        throw UsageError("import", "expected IN.smi OUT.sms");
    const std::string& inPath = parsed.positional[0];
    const std::string& outPath = parsed.positional[1];
    if (SameFile(inPath, outPath))
        throw Failure{outPath + ": is the input file; it is not overwritten"};

    PresentationTree tree;
    ImportedScript script;
    const SmilReadResult r = ReadSmilScriptFile(inPath, tree, script);
    if (!r.ok)
        throw Failure{inPath + ": " + r.error};
    LoadedDocument d(ctx.err, outPath);
    ApplyImportedScript(d.doc, tree, script);
    if (!d.doc.OnSaveDocument(outPath)) {
        const std::string& line = d.messages->FailureLine();
        throw Failure{line.empty() ? outPath + ": cannot save the document" : line};
    }
    for (const std::string& line : r.report)
        ctx.out << line << "\n";
    ctx.out.flush();
    if (!ctx.out)
        throw Failure{std::string(kProgram) + ": cannot write the report to standard output"};
    return 0;
}

} // namespace kelvane::cli
