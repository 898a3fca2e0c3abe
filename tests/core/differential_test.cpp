// The streaming writers give the bytes of the implementations they replaced, on generated
// presentations of every shape: flat, deep, wide, mixed, with texts that need escaping, that
// are not UTF-8 or that hold control characters.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/json_io.h"
#include "model/archive.h"
#include "model/compound_file.h"
#include "model/document.h"
#include "model/tree_archive.h"
#include "model/tree_ops.h"
#include "model_test_support.h"
#include "props/summary_info.h"
#include "script/smil_writer.h"

namespace kelvane {
namespace {

enum class Shape { Initial, Flat, Deep, Wide, Mixed };

// Labels of every sort: plain, with a region, escapes, non-ASCII, broken UTF-8, controls.
std::string RandomText(std::mt19937& rng) {
    static const std::vector<std::string> pieces = {
        "main",
        " - ",
        "clip.rm",
        "/media/a b/",
        "C:\\clips\\",
        "\"q\"",
        "back\\slash",
        "caf\xC3\xA9",
        "\xE2\x82\xAC",
        "\xF0\x9F\x8E\xAC",
        "\xFF",
        "\xC3",
        "\xED\xA0\x80",
        "\t",
        "\n",
        "\r",
        std::string("\0", 1),
        "\x01",
        "\x1F",
        "\x7F",
        "&<>",
        "x",
    };
    std::uniform_int_distribution<size_t> count(0, 6), pick(0, pieces.size() - 1);
    std::string s;
    for (size_t n = count(rng); n > 0; --n)
        s += pieces[pick(rng)];
    return s;
}

// A document and its tree of about n nodes in the given shape.
struct Generated {
    CKelvaneDoc doc;
    PresentationTree& tree = doc.Tree();

    Generated(Shape shape, size_t n, uint32_t seed) {
        doc.OnNewDocument();
        std::mt19937 rng(seed);
        std::uniform_int_distribution<uint32_t> any;
        doc.SetPlayer({any(rng), any(rng), any(rng)});
        doc.SetBaseAddressesRaw(RandomText(rng), RandomText(rng));
        for (int i = 0; i < static_cast<int>(seed % 4); ++i)
            doc.Regions().AddRegion(CSmilRegion(RandomText(rng), RandomText(rng), any(rng),
                                                any(rng), any(rng), any(rng), any(rng),
                                                static_cast<int32_t>(any(rng))));
        doc.Summary()->SetTitle(RandomText(rng));
        doc.Summary()->SetComments(RandomText(rng));
        doc.Summary()->SetAuthor(RandomText(rng));

        const NodeId body = GetBodyNode(tree);
        std::vector<NodeId> containers{body};
        std::uniform_int_distribution<int> kind(0, 17);
        for (size_t i = 0; i < n && shape != Shape::Initial; ++i) {
            NodeId parent = body;
            switch (shape) {
            case Shape::Flat:
                parent = body;
                break;
            case Shape::Deep:
            case Shape::Wide:
                parent = containers.back();
                break;
            default:
                parent = containers[std::uniform_int_distribution<size_t>(0, containers.size() -
                                                                                 1)(rng)];
                break;
            }
            const auto k = static_cast<NodeKind>(shape == Shape::Deep ? 4 + (i % 2) : kind(rng));
            const NodeId added = tree.AppendChild(parent, {k, any(rng), RandomText(rng)});
            const bool container =
                k == NodeKind::Sequence || k == NodeKind::Parallel || k == NodeKind::Anchor;
            if (shape == Shape::Deep || (container && shape != Shape::Wide))
                containers.push_back(added);
        }
    }
};

// The dump as the command wrote it before: the whole JSON value, then nlohmann's dump.
std::string ReferenceDump(const CKelvaneDoc& doc, const PresentationTree& tree,
                          const std::string& identifier) {
    return cli::DocumentToJson(doc, tree, identifier)
               .dump(2, ' ', false, cli::Json::error_handler_t::replace) +
           "\n";
}

TEST(Differential, DumpIsTheJsonValuesDumpForEveryShape) {
    const Shape shapes[] = {Shape::Initial, Shape::Flat, Shape::Deep, Shape::Wide, Shape::Mixed};
    uint32_t seed = 1;
    for (const Shape shape : shapes) {
        for (const size_t n : {size_t{0}, size_t{1}, size_t{50}, size_t{3000}}) {
            SCOPED_TRACE(::testing::Message() << "shape " << static_cast<int>(shape) << ", " << n
                                              << " nodes, seed " << seed);
            Generated g(shape, n, seed++);
            for (const std::string identifier : {"Kelvane", "Other \"app\"\x01\xFF", ""}) {
                std::ostringstream out;
                ASSERT_TRUE(cli::WriteDocumentJson(out, g.doc, g.tree, identifier));
                ASSERT_EQ(out.str(), ReferenceDump(g.doc, g.tree, identifier));
            }
        }
    }
    // A document whose tree is empty.
    PresentationTree empty;
    CKelvaneDoc doc;
    std::ostringstream out;
    ASSERT_TRUE(cli::WriteDocumentJson(out, doc, empty, "Kelvane"));
    EXPECT_EQ(out.str(), ReferenceDump(doc, empty, "Kelvane"));
}

// The file as saving built it before: the whole document stream in memory, then the whole
// compound file in memory.
std::string ReferenceFile(CKelvaneDoc& doc, std::string& stream) {
    CompoundFileStorage storage;
    ArchiveWriter ar;
    doc.Serialize(ar, storage);
    stream = ar.Bytes();
    EXPECT_TRUE(storage.WriteStream(kDocumentStreamName, ar.TakeBytes()));
    std::string bytes, error;
    EXPECT_TRUE(storage.SaveToBytes(bytes, error)) << error;
    return bytes;
}

TEST(Differential, SavedFileAndStreamAreThoseOfTheWholeInMemoryBuildForEveryShape) {
    testing::TempDir dir;
    const Shape shapes[] = {Shape::Initial, Shape::Flat, Shape::Deep, Shape::Wide, Shape::Mixed};
    uint32_t seed = 100;
    for (const Shape shape : shapes) {
        // Streams below and above the compound file's small-stream threshold, and ones that
        // pass the writer's buffer several times.
        for (const size_t n : {size_t{0}, size_t{40}, size_t{500}, size_t{20000}}) {
            SCOPED_TRACE(::testing::Message() << "shape " << static_cast<int>(shape) << ", " << n
                                              << " nodes, seed " << seed);
            Generated g(shape, n, seed++);
            const std::string path = dir / "show.sms";
            ASSERT_TRUE(g.doc.OnSaveDocument(path));
            std::string stream;
            const std::string reference = ReferenceFile(g.doc, stream);
            ASSERT_EQ(testing::ReadFileBytes(path), reference);
            CompoundFileStorage saved;
            std::string error;
            ASSERT_TRUE(saved.LoadFromFile(path, error)) << error;
            ASSERT_NE(saved.FindStream(kDocumentStreamName), nullptr);
            ASSERT_EQ(*saved.FindStream(kDocumentStreamName), stream);
        }
    }
}

TEST(Differential, ScriptThroughASinkIsTheWholeInMemoryScriptForEveryShape) {
    const Shape shapes[] = {Shape::Initial, Shape::Flat, Shape::Deep, Shape::Wide, Shape::Mixed};
    uint32_t seed = 300;
    for (const Shape shape : shapes) {
        for (const size_t n : {size_t{0}, size_t{40}, size_t{3000}, size_t{30000}}) {
            for (const bool verbose : {true, false}) {
                for (const bool remote : {false, true}) {
                    SCOPED_TRACE(::testing::Message()
                                 << "shape " << static_cast<int>(shape) << ", " << n
                                 << " nodes, seed " << seed << ", verbose " << verbose
                                 << ", remote " << remote);
                    Generated g(shape, n, seed++);
                    ScriptInputs inputs =
                        ScriptInputs::FromDocument(g.doc, static_cast<int32_t>(seed % 5), verbose);
                    inputs.dateTimeText = "Fri Dec 25 10:00:00 2026";
                    SmilWriter whole(g.tree, inputs);
                    std::string reference;
                    whole.WriteSmilScript(reference, "target.smi", remote);

                    SmilWriter streamed(g.tree, inputs);
                    std::string joined;
                    size_t largest = 0;
                    streamed.WriteSmilScript(
                        [&](std::string_view piece) {
                            EXPECT_FALSE(piece.empty());
                            largest = std::max(largest, piece.size());
                            joined += piece;
                        },
                        "target.smi", remote);
                    ASSERT_EQ(joined, reference);
                    EXPECT_EQ(streamed.ErrorCount(), whole.ErrorCount());
                    EXPECT_EQ(streamed.WarningCount(), whole.WarningCount());
                    // The pieces stay small whatever the size of the script.
                    EXPECT_LE(largest, size_t{256 * 1024});
                }
            }
        }
    }
}

} // namespace
} // namespace kelvane
