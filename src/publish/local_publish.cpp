#include "publish/local_publish.h"

#include <filesystem>
#include <system_error>

#include "script/metafile.h"
#include "script/text_file.h"

namespace kelvane {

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

bool NamesSameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    if (a.empty() || b.empty())
        return false;
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec))
        return fs::equivalent(a, b, ec) && !ec;
    const fs::path pa = fs::absolute(a, ec).lexically_normal();
    if (ec)
        return false;
    const fs::path pb = fs::absolute(b, ec).lexically_normal();
    return !ec && pa == pb;
}

LocalPublishResult PublishLocally(const PresentationTree& tree, const ScriptInputs& inputs,
                                  const std::string& scriptPath, bool genRam) {
    LocalPublishResult r;
    GeneratedScript g = GenerateScript(tree, inputs, scriptPath, false);
    r.errors = g.errors;
    r.warnings = g.warnings;
    if (genRam && NamesSameFile(scriptPath, LocalMetafilePath(inputs.documentPath))) {
        r.error = scriptPath + ": is where the metafile goes; choose another name for the script";
        return r;
    }
    if (!WriteScriptFile(scriptPath, g.text, r.error))
        return r;
    if (genRam && !WriteLocalMetafile(inputs.documentPath, scriptPath, r.error, &r.metafilePath))
        return r;
    r.ok = true;
    return r;
}

} // namespace kelvane
