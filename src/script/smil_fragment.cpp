#include "script/smil_fragment.h"

#include "model/presentation_tree.h"
#include "model/tree_ops.h"

namespace kelvane {

namespace {

// The lines of text between the line that is exactly `open` (with its indentation) and the
// last line that is exactly `close`, each with `indent` leading blanks taken off.
std::string Between(const std::string& script, const std::string& open, const std::string& close,
                    size_t indent) {
    const size_t start = script.find(open + "\n");
    const size_t end = script.rfind("\n" + close + "\n");
    if (start == std::string::npos || end == std::string::npos || end < start)
        return {};
    std::string out;
    size_t p = start + open.size() + 1;
    while (p <= end) {
        size_t eol = script.find('\n', p);
        if (eol == std::string::npos || eol > end)
            eol = end;
        std::string_view line(script.data() + p, eol - p);
        size_t cut = 0;
        while (cut < indent && cut < line.size() && line[cut] == ' ')
            ++cut;
        out.append(line.substr(cut));
        out += '\n';
        p = eol + 1;
    }
    return out;
}

} // namespace

std::string SmilFragment(const CopiedNodes& copied, const ScriptInputs& inputs) {
    if (copied.nodes.empty())
        return {};
    ScriptInputs in = inputs;
    in.verbose = false;
    in.comments.clear();
    const size_t indent = static_cast<size_t>(
        std::clamp<int32_t>(in.indent, 0, static_cast<int32_t>(SmilWriter::kMaxIndent)));
    const std::string pad1(std::min<size_t>(indent, SmilWriter::kMaxIndent), ' ');
    const std::string pad2(std::min<size_t>(2 * indent, SmilWriter::kMaxIndent), ' ');

    PresentationTree tree;
    BuildInitialTree(tree);
    if (copied.nodes.front().node.kind == NodeKind::Region) {
        in.regions.clear();
        for (const CSmilRegion& r : copied.regions)
            in.regions.push_back(r);
        SmilWriter writer(tree, in);
        std::string script;
        writer.WriteSmilScript(script, "", false);
        // The root layout line goes; the region lines stay.
        std::string lines = Between(script, pad2 + "<layout>", pad2 + "</layout>",
                                    std::min<size_t>(3 * indent, SmilWriter::kMaxIndent));
        const size_t eol = lines.find('\n');
        return eol == std::string::npos ? std::string() : lines.substr(eol + 1);
    }
    // The copied subtree as the Body's only child, rebuilt from its records.
    std::vector<NodeId> path{GetBodyNode(tree)};
    for (const NodeRecord& r : copied.nodes) {
        path.resize(std::min<size_t>(r.level + 1, path.size()));
        path.push_back(tree.AppendChild(path.back(), r.node));
    }
    SmilWriter writer(tree, in);
    std::string script;
    writer.WriteSmilScript(script, "", false);
    return Between(script, pad1 + "<body>", pad1 + "</body>", 2 * indent);
}

} // namespace kelvane
