/*
 * Splits a command's words into options and positional words, opens documents, and shapes messages
 * into single lines. Dump, for one, calls ParseArguments first and then OpenDocument on a
 * LoadedDocument, whose CliMessages holds what the document reports until the outcome is known.
 * Trouble leaves here as a Failure for RunCommand to print; no exit code is chosen here.
 */
#include "cli/cli_support.h"

#include <getopt.h>

#include <filesystem>
#include <ostream>
#include <system_error>

namespace kelvane::cli {

namespace fs = std::filesystem;

Failure UsageError(const std::string& command, const std::string& what) {
    std::string prefix = kProgram;
    if (!command.empty())
        prefix += " " + command;
    return Failure{prefix + ": " + what + " (see " + kProgram + " --help)"};
}

// Works through getopt's global optind, opterr, optopt and optarg, so two parses must not run at
// the same time. The returned options point into specs, whose array must outlive the result.
ParsedArguments ParseArguments(const CommandContext& ctx, std::span<const OptionSpec> specs) {
    // getopt_long reads a C argument vector that begins with the program's name. It never
    // writes the words; "-" first in its option string keeps them in order (each positional
    // word comes back as 1), ":" next reports a missing value apart from an unknown option.
    constexpr int kLongBase = 256;
    std::vector<std::string> words;
    words.reserve(ctx.args.size() + 1);
    words.push_back(kProgram);
    words.insert(words.end(), ctx.args.begin(), ctx.args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of words, which must not grow or change while argv is
    // in use.
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    std::string shortOptions = "-:";
    std::vector<option> longOptions;
    for (size_t i = 0; i < specs.size(); ++i) {
        // The + 2 skips the two dashes, which a spec's name must therefore have. The code is 256
        // plus the index, so the third spec yields 258 and cannot be taken for a letter.
        longOptions.push_back(option{specs[i].name + 2,
                                     specs[i].takesValue ? required_argument : no_argument, nullptr,
                                     kLongBase + static_cast<int>(i)});
        if (specs[i].shortName) {
            shortOptions += specs[i].shortName;
            if (specs[i].takesValue)
                shortOptions += ':';
        }
    }
    longOptions.push_back(option{nullptr, 0, nullptr, 0});

    auto specOf = [&](int code) -> const OptionSpec* {
        if (code >= kLongBase && code < kLongBase + static_cast<int>(specs.size()))
            return &specs[static_cast<size_t>(code - kLongBase)];
        for (const OptionSpec& s : specs)
            if (s.shortName && s.shortName == code)
                return &s;
        return nullptr;
    };
    auto unknown = [&](std::string word) {
        if (size_t eq = word.find('='); word.rfind("--", 0) == 0 && eq != std::string::npos)
            word.resize(eq);
        return UsageError(ctx.command, "unknown option '" + word + "'");
    };

    ParsedArguments parsed;
    optind = 0; // start afresh: a command may be parsed more than once in a process
    opterr = 0; // the messages are ours
    for (;;) {
        // Taken before the call, which moves optind on; the 0 set above stands for the first word,
        // at index 1.
        const int wordIndex = optind == 0 ? 1 : optind;
        int longIndex = -1;
        const int code =
            ::getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), &longIndex);
        if (code == -1)
            break;
        if (code == 1) {
            parsed.positional.emplace_back(optarg);
            continue;
        }
        if (code == '?') {
            // After '?', optopt tells the cases apart: the code of a long option given a value it
            // does not take, the letter of an unknown short option, or 0 for an unknown or
            // ambiguous long name.
            if (optopt >= kLongBase)
                throw UsageError(ctx.command,
                                 std::string(specOf(optopt)->name) + " takes no value");
            if (optopt != 0)
                throw unknown(std::string("-") + static_cast<char>(optopt));
            throw unknown(argv[optind - 1]);
        }
        const OptionSpec* spec = specOf(code == ':' ? optopt : code);
        if (!spec)
            throw unknown(argv[optind - 1]);
        const bool isLong = code >= kLongBase || (code == ':' && optopt >= kLongBase);
        if (isLong) {
            // getopt_long takes any unambiguous prefix of a long name; only the full name is
            // an option here, so that a word does not change meaning when an option is added.
            const std::string_view word = argv[wordIndex];
            const std::string_view name = spec->name;
            // "--ind=4" is cut to "--ind", which differs from "--indent" and is refused.
            if (word.substr(0, word.find('=')) != name)
                throw unknown(std::string(word));
        }
        if (code == ':')
            throw UsageError(ctx.command, (isLong ? std::string(spec->name)
                                                  : std::string("-") + spec->shortName) +
                                              " needs a value");
        // optarg is null when the option takes no value; the stored text is then empty, as it is
        // for "--name=".
        parsed.options.push_back({spec, optarg ? std::string(optarg) : std::string()});
    }
    // The loop stops at "--", so for "a -- -b" it has stored "a" and "-b" is added here.
    for (int i = optind; i < argc; ++i)
        parsed.positional.emplace_back(argv[i]);
    return parsed;
}

std::string OneLine(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            while (!out.empty() && (out.back() == ' ' || out.back() == '\t'))
                out.pop_back();
            while (i < text.size() &&
                   (text[i] == '\n' || text[i] == '\r' || text[i] == ' ' || text[i] == '\t'))
                ++i;
            // A blank goes in only between two pieces of text: "a \r\n b" gives "a b", while "\na"
            // gives "a".
            if (!out.empty() && i < text.size())
                out += ' ';
            continue;
        }
        out += c;
        ++i;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t'))
        out.pop_back();
    return out;
}

void CliMessages::Warning(const std::string& text) {
    warnings_.push_back(shown_ + ": " + OneLine(text));
}

// Names the path as the user gave it and ignores the one passed in. Dropping the held warnings
// leaves the failure as the only line.
void CliMessages::LoadFailed(const std::string&, const std::string& reason) {
    failure_ = shown_ + ": cannot read the document: " + OneLine(reason);
    warnings_.clear();
}

void CliMessages::SaveFailed(const std::string&, const std::string& reason) {
    failure_ = shown_ + ": cannot save the document: " + OneLine(reason);
    warnings_.clear();
}

void CliMessages::FlushWarnings() {
    for (const std::string& line : warnings_)
        err_ << line << "\n";
    warnings_.clear();
    err_.flush();
}

// doc is declared before messages and so is built first; it can be given the pointer only in the
// body.
LoadedDocument::LoadedDocument(std::ostream& err, const std::string& shownPath)
    : messages(std::make_unique<CliMessages>(err, shownPath)) {
    doc.SetMessages(messages.get());
}

void OpenDocument(LoadedDocument& d, const std::string& shownPath, const std::string& absPath) {
    if (!d.doc.OnOpenDocument(absPath)) {
        // The line is empty when the document failed without reporting a reason.
        const std::string& line = d.messages->FailureLine();
        throw Failure{line.empty() ? shownPath + ": cannot read the document" : line};
    }
    d.messages->FlushWarnings();
}

// Dots are resolved in the text alone: "/a/b/../c.sms" becomes "/a/c.sms" without following links.
// If no absolute path can be made, path comes back unchanged.
std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    if (ec)
        return path;
    return p.lexically_normal().string();
}

// Compares the files themselves, so two spellings of one path match. An error, as for an output
// not yet there, counts as different.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// Cuts through the first "] " of a text that begins with "["; without that pair the text comes
// back whole.
std::string WithoutExceptionTag(const std::string& what) {
    if (!what.empty() && what[0] == '[') {
        size_t p = what.find("] ");
        if (p != std::string::npos)
            return what.substr(p + 2);
    }
    return what;
}

} // namespace kelvane::cli
