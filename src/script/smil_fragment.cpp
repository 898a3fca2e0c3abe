#include "script/smil_fragment.h"

#include "model/presentation_tree.h"
#include "model/tree_ops.h"

namespace kelvane {

namespace {

// The lines of text between the line that is exactly `open` and the last line that is
// exactly `close`.
std::string Between(const std::string& script, const std::string& open, const std::string& close) {
    const size_t start = script.find(open + "\n");
    const size_t end = script.rfind("\n" + close + "\n");
    if (start == std::string::npos || end == std::string::npos || end < start + open.size())
        return {};
    return script.substr(start + open.size() + 1, end + 1 - (start + open.size() + 1));
}

} // namespace

std::string SmilFragment(const CopiedNodes& copied, const ScriptInputs& inputs) {
    if (copied.nodes.empty())
        return {};
    ScriptInputs in = inputs;
    in.verbose = false;
    in.comments.clear();

    PresentationTree tree;
    BuildInitialTree(tree);
    if (copied.nodes.front().node.kind == NodeKind::Region) {
        in.regions.clear();
        for (const CSmilRegion& r : copied.regions)
            in.regions.push_back(r);
        // Region elements stand at level 3 of a script (smil, head, layout).
        in.levelOffset = -3;
        SmilWriter writer(tree, in);
        std::string script;
        writer.WriteSmilScript(script, "", false);
        // The root layout line goes; the region lines stay.
        std::string lines = Between(script, "<layout>", "</layout>");
        const size_t eol = lines.find('\n');
        return eol == std::string::npos ? std::string() : lines.substr(eol + 1);
    }
    // The copied subtree as the Body's only child, rebuilt from its records; the Body's
    // children stand at level 2 of a script (smil, body).
    std::vector<NodeId> path{GetBodyNode(tree)};
    for (const NodeRecord& r : copied.nodes) {
        path.resize(std::min<size_t>(r.level + 1, path.size()));
        path.push_back(tree.AppendChild(path.back(), r.node));
    }
    in.levelOffset = -2;
    SmilWriter writer(tree, in);
    std::string script;
    writer.WriteSmilScript(script, "", false);
    return Between(script, "<body>", "</body>");
}

} // namespace kelvane
