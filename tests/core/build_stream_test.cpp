// kelvane-cli build reads its JSON as a stream, the tree list straight into node records;
// every outcome is the one of parsing the whole text first and filling the document from the
// JSON value: the same document, or the same refusal with the same message.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "cli/json_io.h"
#include "model/document.h"
#include "model/tree_ops.h"

namespace kelvane {
namespace {

// What filling a document from the text gave: the dump of the document, or the message.
std::string Outcome(const std::string& text, bool streamed) {
    CKelvaneDoc doc;
    doc.OnNewDocument();
    PresentationTree& tree = doc.Tree();
    try {
        if (streamed) {
            std::istringstream in(text);
            cli::JsonStreamToDocument(in, doc, tree);
        } else {
            cli::JsonToDocument(cli::ParseJsonText(text), doc, tree);
        }
    } catch (const cli::Json::parse_error& e) {
        return std::string("parse error: ") + e.what();
    } catch (const cli::JsonInputError& e) {
        return std::string("refused: ") + e.what();
    }
    std::ostringstream out;
    cli::WriteDocumentJson(out, doc, tree, "Kelvane");
    return out.str();
}

const std::string kTree = R"([{"level": 0, "kind": 0, "label": "Script"},
    {"level": 1, "kind": 1, "label": "Header"}, {"level": 2, "kind": 3, "label": "Root Layout"},
    {"level": 1, "kind": 2, "label": "Body"}, {"level": 2, "kind": 4, "label": "Sequence"},
    {"level": 3, "kind": 14, "label": "main - pic.gif", "data": 5000},
    {"level": 3, "kind": 11, "label": "clip.rm", "data": 655370}])";

TEST(BuildStream, EveryOutcomeIsThatOfTheWholeJsonValue) {
    const std::vector<std::string> texts = {
        // Accepted.
        "{}",
        R"({"tree": )" + kTree + "}",
        R"({"player": {"width": 320, "height": 240}, "regions": [{"name": "main"}], "tree": )" +
            kTree + R"(, "summary": {"title": "T", "revision": "7"}})",
        R"({"tree": "first", "tree": )" + kTree + "}", // the later value counts
        R"({"version": 1, "identifier": "x", "tree": [], "tree": )" + kTree + "}",
        // Not JSON.
        "",
        "{",
        R"({"tree": [{"level": 0,]})",
        R"({"tree": )" + kTree + "} trailing",
        "[1, 2",
        // Refused, in the order a whole reading finds them.
        "[]",
        "42",
        R"({"trees": []})",
        R"({"tree": {}})",
        R"({"tree": )" + kTree + R"(, "tree": "last"})",
        R"({"tree": [1]})",
        R"({"tree": [{"level": 0, "kind": 0, "label": "Script", "x": 1}]})",
        R"({"tree": [{"level": "0"}]})",
        R"({"tree": [{"level": 0, "kind": 0}, {"level": 0}]})",
        R"({"tree": [{"level": 1}]})",
        R"({"tree": [{"level": 0}, {"level": -1}]})",
        R"({"tree": []})",
        R"({"tree": [{"level": 0}, {"level": 1, "kind": 14, "label": " - x"}]})",
        R"({"tree": [{"level": 0}, {"level": 1, "kind": 14, "data": 4294967295}]})",
        R"({"tree": [{"level": 0}, {"level": 1, "kind": 2, "data": 5}]})",
        // Two faults: the one a whole reading meets first wins.
        R"({"tree": [{"level": "bad"}], "player": {"width": -1}})",
        R"({"summary": {"title": 5}, "tree": [{"level": -3}]})",
        R"({"tree": [{"level": 0}, {"level": 0}, {"level": 1, "kind": 2, "data": 5}]})",
        R"({"tree": [{"level": 0}, {"level": 1, "kind": 2, "data": 5}, {"level": "x"}]})",
        R"({"tree": [{"level": 0}, {"level": 1, "label": "a\u0001"}], "base": {"local": 1}})",
        R"({"regions": [{"name": "a"}, {"zIndex": 1e3}], "tree": [{"level": 0, "kind": 0}, 7]})",
        R"({"tree": [{"level": 0}], "x": 1, "tree": [2]})",
        R"({"tree": [[{"level": 0}]]})",
        // Numbers beyond range, named by their key.
        R"({"player": {"width": 1e400}})",
        R"({"tree": [{"level": 0}, {"level": 1, "data": 1e400}]})",
        R"({"regions": [{}, {"left": -1e999}], "tree": [{"level": -1}]})",
        R"({"tree": [{"level": 0, "label": {"a": [1, {"b": null}]}}]})",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::string whole = Outcome(text, false);
        EXPECT_EQ(Outcome(text, true), whole);
    }
}

TEST(BuildStream, ADumpOfEveryShapeBuildsTheSameDocument) {
    clock::SetNowForTesting(1000000000);
    for (const size_t n : {size_t{0}, size_t{10}, size_t{600}}) {
        for (const bool deep : {false, true}) {
            CKelvaneDoc doc;
            doc.OnNewDocument();
            PresentationTree& tree = doc.Tree();
            NodeId parent = GetBodyNode(tree);
            for (size_t i = 0; i < n; ++i) {
                const NodeKind k = i % 3 == 0 ? NodeKind::Sequence : NodeKind::Image;
                const NodeId added = tree.AppendChild(
                    parent, {k, k == NodeKind::Image ? 100u * static_cast<uint32_t>(i) : 0u,
                             k == NodeKind::Image ? "main - p\"" + std::to_string(i) + "\\.gif"
                                                  : std::string("Sequence")});
                if (deep && k == NodeKind::Sequence)
                    parent = added;
            }
            std::ostringstream dump;
            cli::WriteDocumentJson(dump, doc, tree, "Kelvane");
            SCOPED_TRACE(::testing::Message() << n << (deep ? " deep" : " flat"));
            const std::string whole = Outcome(dump.str(), false);
            EXPECT_TRUE(Outcome(dump.str(), true) == whole);
            EXPECT_EQ(whole.find("refused"), std::string::npos) << whole.substr(0, 200);
        }
    }
    clock::SetNowForTesting(std::nullopt);
}

} // namespace
} // namespace kelvane
