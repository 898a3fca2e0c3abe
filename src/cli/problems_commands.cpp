/*
 * Runs two commands that read one presentation and write a report, as text or with --json as a
 * JSON array. Both take the same arguments, load the document, compute their results from its tree
 * and print them to the context's output stream. The JSON is written piece by piece rather than
 * built as a value, so commas and brackets are handled by the loops. Each command ends by
 * flushing, which is where a failed write is noticed. Only the problem check lets its findings
 * change the exit code.
 */
#include "cli/problems_commands.h"

#include <iostream>
#include <string>

#include "cli/cli_commands.h"
#include "cli/json_io.h"
#include "model/timeline.h"

namespace kelvane::cli {

namespace {

// The timeline's table indents by two blanks a level, up to this many levels.
constexpr uint32_t kMaxTableIndent = 32;

constexpr OptionSpec kProblemsOptions[] = {{"--json"}};

struct ProblemsArgs {
    std::string input;
    bool json = false;
};

ProblemsArgs ParseProblemsArgs(const CommandContext& ctx) {
    ProblemsArgs a;
    const ParsedArguments parsed = ParseArguments(ctx, kProblemsOptions);
    // --json is the only option in the table, and giving it twice has the same effect as once.
    for (const ParsedArguments::Option& option : parsed.options)
        a.json = a.json || std::string_view(option.spec->name) == "--json";
    if (parsed.positional.size() != 1)
        throw UsageError(ctx.command,
                         parsed.positional.empty() ? "expected IN.sms" : "expected one IN.sms");
    a.input = parsed.positional[0];
    return a;
}

// A stream keeps its error state once a write fails, so this one test after the last write also
// covers the writes before it.
void Flush(std::ostream& out) {
    out.flush();
    if (!out)
        throw Failure{std::string(kProgram) + ": cannot write to standard output"};
}

// A text as a JSON string; bytes that are not UTF-8 show as U+FFFD.
std::string JsonText(const std::string& text) {
    // Indent -1 keeps the text on one line, and false leaves non-ASCII characters unescaped. With
    // the library's default strict handler, dump would throw on invalid UTF-8.
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

int CheckWith(const CommandContext& ctx, const FileExists& fileExists) {
    const ProblemsArgs a = ParseProblemsArgs(ctx);
    std::ostream& out = ctx.out;
    const std::string absPath = AbsolutePath(a.input);
    LoadedDocument d(ctx.err, a.input);
    OpenDocument(d, a.input, absPath);

    // The tree and regions are passed as pointers into d, so d has to outlive every use of in,
    // including the message calls below.
    CheckInputs in;
    in.tree = &d.tree;
    in.regions = &d.doc.Regions().All();
    in.player = d.doc.Player();
    in.localBase = d.doc.LocalBase();
    in.documentFolder = DocumentFolder(absPath);
    const std::vector<Problem> problems = CheckPresentation(in, fileExists);
    // Runs parallel to problems: places[i] belongs to problems[i].
    const std::vector<std::string> places = ProblemPlaces(problems, d.tree, *in.regions);
    const PlayerAttributes& player = in.player;

    if (a.json) {
        out << "[";
        for (size_t i = 0; i < problems.size(); ++i) {
            const Problem& p = problems[i];
            // Written member by member: only the texts need the library's escaping.
            out << (i == 0 ? "\n  " : ",\n  ") << "{\"node\":";
            if (p.OnRegion())
                out << "null,\"region\":" << JsonText((*in.regions)[p.region].name);
            else
                out << p.index << ",\"region\":null";
            out << ",\"severity\":\"" << SeverityName(SeverityOf(p.code)) << "\",\"code\":\""
                << CodeName(p.code)
                << "\",\"message\":" << JsonText(ProblemMessage(p, d.tree, *in.regions, player))
                << "}";
        }
        // With no problems the loop writes nothing, so the output is "[]" and a line end.
        out << (problems.empty() ? "]\n" : "\n]\n");
    } else {
        for (size_t i = 0; i < problems.size(); ++i) {
            const Problem& p = problems[i];
            out << places[i] << ": " << SeverityName(SeverityOf(p.code)) << ": " << CodeName(p.code)
                << ": " << ProblemMessage(p, d.tree, *in.regions, player) << "\n";
        }
    }
    Flush(out);
    // Problems that don't count as errors are still printed but leave the exit code at 0.
    return CountProblems(problems).errors != 0 ? kExitProblems : 0;
}

int Check(const CommandContext& ctx) {
    return CheckWith(ctx, FolderListingFileExists());
}

int Timeline(const CommandContext& ctx) {
    const ProblemsArgs a = ParseProblemsArgs(ctx);
    std::ostream& out = ctx.out;
    LoadedDocument d(ctx.err, a.input);
    OpenDocument(d, a.input, AbsolutePath(a.input));

    const PresentationTimeline timeline = PresentationTimeline::Compute(d.tree);
    // Milliseconds as a JSON number, or null where the time isn't known.
    const auto time = [](int64_t ms) {
        return ms == kUnknownTime ? std::string("null") : std::to_string(ms);
    };
    if (a.json) {
        out << "[";
        bool first = true;
        for (const TimedNode& n : timeline.Nodes()) {
            out << (first ? "\n  " : ",\n  ") << "{\"node\":" << n.index
                << ",\"begin\":" << time(n.span.begin) << ",\"end\":" << time(n.span.end) << "}";
            first = false;
        }
        out << (first ? "]\n" : "\n]\n");
    } else {
        // One run of 64 blanks that each row takes its indent from: depth 3 gives level 2 and so 4
        // blanks. Depth 0 is kept at level 0 because the unsigned subtraction would wrap.
        const std::string blanks(2 * kMaxTableIndent, ' ');
        // Pads on the left up to width; a longer text is kept whole and pushes the row to the
        // right.
        const auto right = [](std::string s, size_t width) {
            return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
        };
        out << right("begin", 10) << right("end", 10) << "  node\n";
        for (const TimedNode& n : timeline.Nodes()) {
            // The Body is the first level.
            const uint32_t level = std::min(n.depth > 0 ? n.depth - 1 : 0, kMaxTableIndent);
            out << right(FormatSeconds(n.span.begin), 10) << right(FormatSeconds(n.span.end), 10)
                << "  " << std::string_view(blanks).substr(0, 2 * level) << "#" << n.index << " "
                << d.tree.Label(n.node) << "\n";
        }
        out << "Length " << FormatLength(timeline.Length()) << "\n";
    }
    Flush(out);
    return 0;
}

} // namespace kelvane::cli
