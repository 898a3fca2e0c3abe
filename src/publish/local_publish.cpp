#include "publish/local_publish.h"

#include <filesystem>
#include <system_error>

#include "model/tree_ops.h"
#include "script/metafile.h"
#include "script/text_file.h"

namespace kelvane {

bool CanPublish(std::string_view documentPath, const PresentationTree& tree) {
    if (documentPath.empty())
        return false;
    const NodeId body = GetBodyNode(tree);
    return body != kNoNode && tree.HasChildren(body);
}

std::string ProposedScriptName(std::string_view documentTitle) {
    if (documentTitle.empty())
        return "script";
    size_t dot = documentTitle.rfind('.');
    return std::string(dot == std::string_view::npos ? documentTitle
                                                     : documentTitle.substr(0, dot));
}

GeneratedScript GenerateScript(const PresentationTree& tree, const ScriptInputs& inputs,
                               std::string_view target, bool remote) {
    GeneratedScript g;
    SmilWriter writer(tree, inputs);
    writer.WriteSmilScript(g.text, target, remote);
    g.errors = writer.ErrorCount();
    g.warnings = writer.WarningCount();
    return g;
}

bool WriteScriptFile(const std::string& path, std::string_view text, std::string& error) {
    return WriteTextFile(path, text, error);
}

std::string PublishedStatusText(std::string_view where, int errors, int warnings) {
    return "Published " + std::string(where) + ": " + std::to_string(errors) + " error(s), " +
           std::to_string(warnings) + " warning(s)";
}

namespace {

// Where a write to path lands: links followed (also one whose target does not exist yet, as
// the writer follows it), folders resolved as far as they exist.
std::filesystem::path WriteTarget(const std::string& path, std::error_code& ec) {
    namespace fs = std::filesystem;
    fs::path p = fs::absolute(path, ec);
    std::error_code missing; // a path that does not exist is no link: the walk ends there
    for (int hops = 0; !ec && hops < 40 && fs::is_symlink(fs::symlink_status(p, missing)); ++hops) {
        const fs::path to = fs::read_symlink(p, ec);
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return ec ? p : fs::weakly_canonical(p, ec);
}

} // namespace

bool NamesSameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    if (a.empty() || b.empty())
        return false;
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec))
        return fs::equivalent(a, b, ec) && !ec;
    const fs::path pa = WriteTarget(a, ec);
    if (ec)
        return false;
    const fs::path pb = WriteTarget(b, ec);
    return !ec && pa == pb;
}

LocalPublishResult PublishLocally(const PresentationTree& tree, const ScriptInputs& inputs,
                                  const std::string& scriptPath, bool genRam) {
    LocalPublishResult r;
    SmilWriter writer(tree, inputs);
    if (genRam && NamesSameFile(scriptPath, LocalMetafilePath(inputs.documentPath))) {
        // Nothing is written; the writer still counts the problems for the report.
        writer.WriteSmilScript([](std::string_view) {}, scriptPath, false);
        r.errors = writer.ErrorCount();
        r.warnings = writer.WarningCount();
        r.error = scriptPath + ": is where the metafile goes; choose another name for the script";
        return r;
    }
    // The script goes into the file a piece at a time as it is written, so that memory does
    // not grow with the presentation.
    TextFileStream file;
    const bool opened = file.Open(scriptPath, r.error);
    writer.WriteSmilScript(
        [&](std::string_view piece) {
            if (opened)
                file.WriteTextMode(piece);
        },
        scriptPath, false, ScriptPieces::TextFile());
    r.errors = writer.ErrorCount();
    r.warnings = writer.WarningCount();
    if (!opened || !file.Commit(r.error))
        return r;
    if (genRam && !WriteLocalMetafile(inputs.documentPath, scriptPath, r.error, &r.metafilePath))
        return r;
    r.ok = true;
    return r;
}

} // namespace kelvane
