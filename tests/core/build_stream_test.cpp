// kelvane-cli build reads its JSON as a stream, the tree list straight into node records;
// every outcome is the one of parsing the whole text first and filling the document from the
// JSON value: the same document, or the same refusal with the same message. The quick reading
// (simdjson batches) gives the outcome of the reference reading (nlohmann, a node at a time)
// for every text, at every place where the stream's pieces and the list's batches may end.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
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

// The documents' times come from the clock: pinned, so that outcomes compare whenever taken.
struct PinnedClock {
    PinnedClock() { clock::SetNowForTesting(1000000000); }
    ~PinnedClock() { clock::SetNowForTesting(std::nullopt); }
};

// The outcome of a streamed reading, and whether the quick reading took the text itself.
struct Streamed {
    std::string outcome;
    bool quick = false;
};
Streamed StreamOutcome(const std::string& text, cli::JsonReading reading,
                       cli::QuickReadingSizes sizes = {}) {
    CKelvaneDoc doc;
    doc.OnNewDocument();
    PresentationTree& tree = doc.Tree();
    Streamed result;
    try {
        std::istringstream in(text);
        cli::JsonDocumentStream stream;
        stream.Parse(in, reading, sizes);
        result.quick = stream.ReadQuickly();
        stream.Fill(doc, tree);
    } catch (const cli::Json::parse_error& e) {
        result.outcome = std::string("parse error: ") + e.what();
        return result;
    } catch (const cli::JsonInputError& e) {
        result.outcome = std::string("refused: ") + e.what();
        return result;
    }
    std::ostringstream out;
    cli::WriteDocumentJson(out, doc, tree, "Kelvane");
    result.outcome = out.str();
    return result;
}

// Piece and batch sizes from a byte at a time to the defaults.
const std::vector<cli::QuickReadingSizes> kSizes = {
    {}, {1, 1}, {2, 3}, {3, 40}, {7, 1}, {64, 200}, {1 << 20, 1},
};

const std::string kTree = R"([{"level": 0, "kind": 0, "label": "Script"},
    {"level": 1, "kind": 1, "label": "Header"}, {"level": 2, "kind": 3, "label": "Root Layout"},
    {"level": 1, "kind": 2, "label": "Body"}, {"level": 2, "kind": 4, "label": "Sequence"},
    {"level": 3, "kind": 14, "label": "main - pic.gif", "data": 5000},
    {"level": 3, "kind": 11, "label": "clip.rm", "data": 655370}])";

// Accepted texts, texts that are not JSON, and refusals in the order a whole reading finds them.
const std::vector<std::string>& Texts() {
    static const std::vector<std::string> texts = {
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
        // What one parser reads otherwise than the other, or not at all.
        R"({"tree": [{"level": 0, "kind": 0, "label": "Script", "data": -0}, {"level": -0}]})",
        R"({"tree": [{"level": 0}, {"level": 1.0}]})",
        R"({"tree": [{"level": 0}, {"level": 1e2}]})",
        R"({"tree": [{"level": 0}, {"level": 1, "data": 99999999999999999999}]})",
        R"({"tree": [{"level": 0}, {"level": 1, "data": 18446744073709551615}]})",
        R"({"tree": [{"level": 0}, {"level": 1, "data": -1}]})",
        R"({"tree": [{"level": 0}, {"level": 2147483648}]})",
        R"({"tree": [{"level": 0}, {"level": 1, "kind": -2147483649}]})",
        R"({"tree": [{"level": 0}, {"level": 01}]})",
        R"({"tree": [{"level": 0}, {"level": 1, "label": "\udc00"}]})",
        R"({"tree": [{"level": 0}, {"level": 1, "label": "\ud800"}]})",
        R"({"tree": [{"level": 0}, {"level": 1, "label": "\ud83d\ude00 \u00e9"}]})",
        "{\"tree\": [{\"level\": 0}, {\"level\": 1, \"label\": \"a\xff\"}]}",
        "{\"tree\": [{\"level\": 0}, {\"level\": 1, \"label\": \"a\x01\"}]}",
        "{\"tree\": [{\"level\": 0}, {\"level\": 1, \"label\": \"a\tb\"}]}",
        "\xef\xbb\xbf{\"tree\": [{\"level\": 0}]}",
        // Keys written with escapes, twice, or where the tree list is not.
        R"({"tr\u0065e": [{"level": 0}]})",
        R"({"tree": [{"lev\u0065l": 0, "l\u0061bel": "x"}]})",
        R"({"tree": [{"level": 0}], "tr\u0065e": [{"level": 0}, {"level": 1}]})",
        R"({"tree": [{"level": 0}], "tree": [{"level": 0}, {"level": 1}]})",
        R"({"tree": [{"level": 0}], "tree": []})",
        R"({"tree": [], "tree": [{"level": 0}]})",
        R"({"player": {"tree": [{"level": 9}]}, "tree": [{"level": 0}]})",
        R"({"tree": [{"level": 0, "level": "x"}]})",
        R"({"tree": [{"level": "x", "level": 0}]})",
        R"({"tree": [{"label": "a - b", "label": "Script"}]})",
        R"({"x": "tree", "tree": [{"level": 0}]})",
        R"({"x": "\"tree\": [", "tree": [{"level": 0}]})",
        // Strings that hold what the scanner stops at.
        R"({"tree": [{"level": 0, "label": "a\"],}{[\\"}, {"level": 1, "label": "\\"}]})",
        R"({"tree": [{"level": 0, "label": "\\\"\\"}], "summary": {"title": "]\\"}})",
        R"({"tree": [{"level": 0, "label": "a}, {"}, {"level": 1, "label": "}, }\\"}, ,"}]})",
        R"({"tree": [{"level": 0}, {"level": 1, "label": "}, {\"level\": 1}, {"}]})",
        // Broken in the list or around it.
        R"({"tree": [{"level": 0},]})",
        R"({"tree": [,{"level": 0}]})",
        R"({"tree": [{"level": 0},,{"level": 1}]})",
        R"({"tree": [{"level": 0} {"level": 1}]})",
        R"({"tree": [{"level": 0}}, "x": 1})",
        R"({"tree": [{"level": 0]]})",
        R"({"tree": [{"level": 0}])",
        R"({"tree": [{"level": 0}]}})",
        R"({"tree": [{"level": 0}]} [])",
        R"(}{"tree": [{"level": 0}]})",
        R"({"tree" [{"level": 0}]})",
        R"({"tree": [{"level": 0}], })",
        R"({"tree": [{"level": 0, "label": "x})",
        R"({"tree": [{"level": 0, "label": "x\)",
        R"({"tree": [{"level": 0}], "regions": [{"zIndex": 1e400}]})",
        R"([{"tree": [{"level": 0}]}])",
        R"("tree": [{"level": 0}])",
    };
    return texts;
}

TEST(BuildStream, EveryOutcomeIsThatOfTheWholeJsonValue) {
    const PinnedClock pinned;
    for (const std::string& text : Texts()) {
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

TEST(BuildStream, TheQuickReadingGivesTheReferenceOutcomeWhereverItsPiecesEnd) {
    const PinnedClock pinned;
    for (const std::string& text : Texts()) {
        SCOPED_TRACE(text);
        const Streamed reference = StreamOutcome(text, cli::JsonReading::Reference);
        EXPECT_FALSE(reference.quick);
        for (const cli::QuickReadingSizes& sizes : kSizes) {
            SCOPED_TRACE(::testing::Message()
                         << "piece " << sizes.piece << ", batch " << sizes.batch);
            EXPECT_EQ(StreamOutcome(text, cli::JsonReading::Quick, sizes).outcome,
                      reference.outcome);
        }
    }
}

// The quick reading takes the texts of well-formed nodes itself and leaves every other text
// to the reference reading (with the same outcome, checked above).
TEST(BuildStream, TheQuickReadingTakesOnlyWhatItIsSureOf) {
    const PinnedClock pinned;
    const std::string good = R"({"tree": )" + kTree + "}";
    const struct {
        std::string text;
        bool quick;
    } cases[] = {
        {"{}", true},
        {good, true},
        {R"({"player": {"width": 320}, "tree": )" + kTree + R"(, "summary": {"title": "T"}})",
         true},
        {R"({"tree": [{"level": 0, "kind": 0, "label": "Script", "data": -0}]})", true},
        {R"({"tree": [{"level": 0, "level": 0, "lab\u0065l": "Script"}]})", true},
        {R"({"tree": [{"level": 0, "label": "a\"],}{[\\"}, {"level": 1}]})", true},
        {R"({"tree": [{"level": 1}]})", true}, // placement refused when the document is filled
        {R"({"tree": []})", true},             // an empty list, refused likewise
        {R"({"tree": {}})", false},            // the list is not a list
        {R"({"tr\u0065e": [{"level": 0}]})", false},
        {R"({"tree": [{"level": 0}], "tree": [{"level": 0}]})", false},
        {R"({"tree": [{"level": 0.0}]})", false},
        {R"({"tree": [{"level": 0, "x": 1}]})", false},
        {R"({"tree": [{"level": 0, "label": "a\u0001"}]})", false},
        {R"({"tree": [{"level": 0},]})", false},
        {R"({"tree": [{"level": 0}], "player": {"width": 1e400}})", false},
        {"[1, 2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (const cli::QuickReadingSizes& sizes : kSizes)
            EXPECT_EQ(StreamOutcome(c.text, cli::JsonReading::Quick, sizes).quick, c.quick);
    }
}

// A dump of a presentation nested `depth` levels deep under the Body, `width` clips beside
// each other at the bottom, with labels that hold escapes, brackets, commas and non-ASCII text.
std::string DumpOfShape(size_t depth, size_t width) {
    CKelvaneDoc doc;
    doc.OnNewDocument();
    PresentationTree& tree = doc.Tree();
    NodeId parent = GetBodyNode(tree);
    for (size_t i = 0; i < depth; ++i)
        parent = tree.AppendChild(parent, {NodeKind::Sequence, 0, "Sequence"});
    const std::string odd[] = {"main - a\"b\\c.gif",       "video - ],}{[,.rm",
                               "a}, {\"level\": 1}, .gif", "caf\u00e9 \xe2\x82\xac.gif",
                               "tab\there\nline",          "plain.gif"};
    for (size_t i = 0; i < width; ++i) {
        const NodeKind k = i % 2 == 0 ? NodeKind::Image : NodeKind::RealMedia;
        const uint32_t data = k == NodeKind::Image ? 100u * static_cast<uint32_t>(i) : 0x00030002u;
        tree.AppendChild(parent, {k, data, odd[i % std::size(odd)] + std::to_string(i)});
    }
    std::ostringstream dump;
    cli::WriteDocumentJson(dump, doc, tree, "Kelvane");
    return dump.str();
}

TEST(BuildStream, TheQuickReadingReadsDeepWideAndCompactDumpsAsTheReferenceDoes) {
    const PinnedClock pinned;
    const struct {
        size_t depth, width;
    } shapes[] = {{0, 0}, {0, 3}, {2000, 1}, {0, 3000}, {300, 300}};
    for (const auto& shape : shapes) {
        const std::string dump = DumpOfShape(shape.depth, shape.width);
        // The same value without blanks or line ends, and with other blanks.
        const std::string compact = nlohmann::ordered_json::parse(dump).dump();
        const std::string loose = nlohmann::ordered_json::parse(dump).dump(1, '\t');
        for (const std::string* text : {&dump, &compact, &loose}) {
            SCOPED_TRACE(::testing::Message() << shape.depth << " deep, " << shape.width
                                              << " wide: " << text->substr(0, 80));
            const Streamed reference = StreamOutcome(*text, cli::JsonReading::Reference);
            EXPECT_EQ(reference.outcome.find("refused"), std::string::npos)
                << reference.outcome.substr(0, 200);
            for (const cli::QuickReadingSizes& sizes :
                 {cli::QuickReadingSizes{}, cli::QuickReadingSizes{5, 1},
                  cli::QuickReadingSizes{4096, 1000}}) {
                const Streamed quick = StreamOutcome(*text, cli::JsonReading::Quick, sizes);
                EXPECT_TRUE(quick.quick);
                EXPECT_TRUE(quick.outcome == reference.outcome);
            }
        }
    }
}

// Every prefix of a small dump, and the dump with one byte replaced or removed at each place:
// the quick reading gives the reference outcome for each, whatever becomes of the text.
TEST(BuildStream, TheQuickReadingGivesTheReferenceOutcomeForEveryDamagedDump) {
    const PinnedClock pinned;
    const std::string dump = nlohmann::ordered_json::parse(DumpOfShape(1, 3)).dump();
    std::vector<std::string> texts;
    for (size_t i = 0; i < dump.size(); ++i) {
        texts.push_back(dump.substr(0, i));
        texts.push_back(dump.substr(0, i) + dump.substr(i + 1));
        for (const char c : {']', '"', '\\'})
            if (dump[i] != c)
                texts.push_back(dump.substr(0, i) + c + dump.substr(i + 1));
    }
    size_t quick = 0, accepted = 0;
    for (const std::string& text : texts) {
        const Streamed reference = StreamOutcome(text, cli::JsonReading::Reference);
        const Streamed read = StreamOutcome(text, cli::JsonReading::Quick, {3, 40});
        ASSERT_EQ(read.outcome, reference.outcome) << text;
        quick += read.quick;
        accepted += reference.outcome.rfind("{", 0) == 0;
    }
    // Some damage leaves a text that is still read, the quick way or not.
    EXPECT_GT(accepted, 0u);
    EXPECT_GT(quick, 0u);
}

// A stream that cannot go back to its start, as a pipe is: read the reference way from the
// outset, with the same outcome.
class OneWayBuffer : public std::streambuf {
  public:
    explicit OneWayBuffer(std::string text) : text_(std::move(text)) {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

  private:
    std::string text_;
};

TEST(BuildStream, AStreamThatCannotGoBackIsReadTheReferenceWay) {
    const PinnedClock pinned;
    for (const std::string& text :
         {R"({"tree": )" + kTree + "}", std::string(R"({"tree": [{"level": 0.5}]})"),
          std::string("{")}) {
        SCOPED_TRACE(text);
        CKelvaneDoc doc;
        doc.OnNewDocument();
        OneWayBuffer buffer(text);
        std::istream in(&buffer);
        ASSERT_EQ(in.tellg(), std::istream::pos_type(-1));
        cli::JsonDocumentStream stream;
        std::string outcome;
        try {
            stream.Parse(in);
            EXPECT_FALSE(stream.ReadQuickly());
            stream.Fill(doc, doc.Tree());
            std::ostringstream out;
            cli::WriteDocumentJson(out, doc, doc.Tree(), "Kelvane");
            outcome = out.str();
        } catch (const cli::Json::parse_error& e) {
            outcome = std::string("parse error: ") + e.what();
        } catch (const cli::JsonInputError& e) {
            outcome = std::string("refused: ") + e.what();
        }
        EXPECT_EQ(outcome, StreamOutcome(text, cli::JsonReading::Reference).outcome);
    }
}

// A node the file's loader cannot place is named by its index, after records of every length
// form (labels of 0, 254, 255, 65533, 65534 and 70000 bytes, with and without a region).
TEST(BuildStream, ANodeThatCannotBePlacedIsNamedByItsIndexAfterLabelsOfEveryLength) {
    const PinnedClock pinned;
    std::string list = R"([{"level": 0})";
    size_t index = 1;
    for (const size_t length : {0, 254, 255, 65533, 65534, 70000}) {
        for (const std::string& region : {std::string(), std::string("main - ")}) {
            list += R"(, {"level": 1, "kind": 14, "label": ")" + region + std::string(length, 'x') +
                    R"("})";
            ++index;
        }
    }
    for (const size_t bad : {index, size_t{1}}) {
        // The bad node at the end, or the first after the root (the others after it).
        std::string text = list;
        if (bad == index)
            text += R"(, {"level": -1}]})";
        else
            text = R"([{"level": 0}, {"level": -1}, )" + list.substr(1) + "]}";
        text = R"({"tree": )" + text;
        const std::string expected = "refused: tree[" + std::to_string(bad) + "]: ";
        SCOPED_TRACE(expected);
        EXPECT_EQ(Outcome(text, false).rfind(expected, 0), 0u)
            << Outcome(text, false).substr(0, 80);
        for (const cli::JsonReading reading :
             {cli::JsonReading::Reference, cli::JsonReading::Quick})
            EXPECT_EQ(StreamOutcome(text, reading).outcome.rfind(expected, 0), 0u);
    }
}

} // namespace
} // namespace kelvane
