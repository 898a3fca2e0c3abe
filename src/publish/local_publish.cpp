#include "publish/local_publish.h"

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

LocalPublishResult PublishLocally(const PresentationTree& tree, const ScriptInputs& inputs,
                                  const std::string& scriptPath, bool genRam) {
    LocalPublishResult r;
    GeneratedScript g = GenerateScript(tree, inputs, scriptPath, false);
    r.errors = g.errors;
    r.warnings = g.warnings;
    if (!WriteScriptFile(scriptPath, g.text, r.error))
        return r;
    if (genRam && !WriteLocalMetafile(inputs.documentPath, r.error, &r.metafilePath))
        return r;
    r.ok = true;
    return r;
}

} // namespace kelvane
