// The streaming writers give the bytes of the implementations they replaced, on generated
// presentations of every shape: flat, deep, wide, mixed, with texts that need escaping, that
// are not UTF-8 or that hold control characters.
#include <gtest/gtest.h>

#include <algorithm>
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

TEST(Differential, DumpEscapesACharacterAtEveryPlaceOfATextAsTheJsonValuesDump) {
    // One node per text: every length up to past two blocks of sixteen, with a character to
    // escape (or one just beside those ranges) at every place.
    Generated g(Shape::Initial, 0, 1);
    const NodeId body = GetBodyNode(g.tree);
    for (const char c : {'"', '\\', '\x01', '\x1F', '\x20', '\x7F', '!', '#', '[', ']'})
        for (size_t length = 1; length <= 40; ++length)
            for (size_t at = 0; at < length; ++at) {
                std::string label(length, 'a');
                label[at] = c;
                g.tree.AppendChild(body, {NodeKind::Text, 0, label});
            }
    std::ostringstream out;
    ASSERT_TRUE(cli::WriteDocumentJson(out, g.doc, g.tree, "Kelvane"));
    ASSERT_TRUE(out.str() == ReferenceDump(g.doc, g.tree, "Kelvane"));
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

                    // Through a sink (the one-thread form first), and with the body written in
                    // parts by several threads, in small parts so that every shape is cut many
                    // times (the deep one also into a part too long to be held): the same
                    // bytes, in text mode when asked, in small pieces whatever the size of the
                    // script.
                    const ScriptPieces ways[] = {
                        {false, 0, 0}, {false, 3, 7}, {true, 2, 64}, {true, 0, 0}, {false, 1, 1}};
                    for (const ScriptPieces& how : ways) {
                        SCOPED_TRACE(::testing::Message()
                                     << "text mode " << how.textMode << ", " << how.threads
                                     << " threads, parts of " << how.partNodes);
                        SmilWriter parted(g.tree, inputs);
                        std::string parts;
                        size_t largestPart = 0;
                        parted.WriteSmilScript(
                            [&](std::string_view piece) {
                                EXPECT_FALSE(piece.empty());
                                largestPart = std::max(largestPart, piece.size());
                                parts += piece;
                            },
                            "target.smi", remote, how);
                        ASSERT_TRUE(parts == (how.textMode ? ToTextMode(reference) : reference));
                        EXPECT_EQ(parted.ErrorCount(), whole.ErrorCount());
                        EXPECT_EQ(parted.WarningCount(), whole.WarningCount());
                        EXPECT_LE(largestPart, size_t{256 * 1024});
                    }
                }
            }
        }
    }
}

// Gives its bytes at most `step` at a time, as a file read in pieces of odd sizes would.
class TrickleSource : public ArchiveSource {
  public:
    TrickleSource(std::string_view bytes, size_t step) : bytes_(bytes), step_(step) {}
    size_t Read(char* to, size_t n) override {
        n = std::min({n, step_, bytes_.size() - at_});
        std::copy_n(bytes_.data() + at_, n, to);
        at_ += n;
        return n;
    }

  private:
    std::string_view bytes_;
    size_t step_;
    size_t at_ = 0;
};

TEST(Differential, ReadingFromASourceIsReadingTheWholeBytes) {
    // Texts of every length form, one longer than the reader's buffer, between numbers.
    ArchiveWriter w;
    const size_t lengths[] = {0, 1, 254, 255, 65533, 65534, 70000, 300000, 700000, 3};
    for (size_t i = 0; i < std::size(lengths); ++i) {
        w.WriteU8(static_cast<uint8_t>(i));
        w.WriteString(std::string(lengths[i], static_cast<char>('a' + i)));
        w.WriteU16(static_cast<uint16_t>(i * 1000));
        w.WriteU32(static_cast<uint32_t>(i * 100000));
    }
    const std::string bytes = w.Bytes();
    for (const size_t step : {size_t{1}, size_t{7}, size_t{4096}, size_t{1} << 20}) {
        SCOPED_TRACE(::testing::Message() << "pieces of " << step);
        // The same bytes, and a source that ends before the length it was given.
        for (const size_t cut : {bytes.size(), bytes.size() - 1, size_t{300000}, size_t{5}}) {
            TrickleSource source(std::string_view(bytes).substr(0, cut), step);
            ArchiveReader whole(bytes), pieces(source, bytes.size());
            std::string got, expected;
            try {
                for (size_t i = 0; i < std::size(lengths); ++i) {
                    expected = std::to_string(whole.ReadU8());
                    expected += whole.ReadStringView();
                    got = std::to_string(pieces.ReadU8());
                    got += pieces.ReadStringView();
                    ASSERT_EQ(got, expected) << i;
                    ASSERT_EQ(pieces.ReadU16(), whole.ReadU16());
                    ASSERT_EQ(pieces.ReadU32(), whole.ReadU32());
                    ASSERT_EQ(pieces.Position(), whole.Position());
                    ASSERT_EQ(pieces.Remaining(), whole.Remaining());
                }
                EXPECT_EQ(cut, bytes.size());
                EXPECT_TRUE(pieces.AtEnd());
                EXPECT_THROW(pieces.ReadU8(), ArchiveError);
            } catch (const ArchiveError& e) {
                EXPECT_LT(cut, bytes.size());
                EXPECT_STREQ(e.what(), "the document stream ends early");
            }
        }
    }
}

// Opening as loading did before: every stream read whole, then the document stream parsed
// from memory. The message of a failure, or empty.
std::string ReferenceOpen(CKelvaneDoc& doc, const std::string& path) {
    CompoundFileStorage storage;
    std::string error;
    if (!storage.LoadFromFile(path, error))
        return error;
    const std::string* contents = storage.FindStream(kDocumentStreamName);
    if (!contents)
        return "no stream";
    try {
        ArchiveReader ar(*contents);
        doc.Serialize(ar, storage);
    } catch (const ArchiveError& e) {
        return e.what();
    }
    return {};
}

std::string DumpOf(const CKelvaneDoc& doc) {
    std::ostringstream out;
    EXPECT_TRUE(cli::WriteDocumentJson(out, doc, doc.Tree(), "Kelvane"));
    return out.str();
}

TEST(Differential, OpeningReadsTheStreamInPiecesAsTheWholeStreamReads) {
    testing::TempDir dir;
    const Shape shapes[] = {Shape::Initial, Shape::Flat, Shape::Deep, Shape::Wide, Shape::Mixed};
    uint32_t seed = 500;
    for (const Shape shape : shapes) {
        // The largest is past the size at which the loader prepares its memory in the
        // background.
        for (const size_t n : {size_t{0}, size_t{40}, size_t{20000},
                               shape == Shape::Mixed ? size_t{250000} : size_t{1}}) {
            SCOPED_TRACE(::testing::Message() << "shape " << static_cast<int>(shape) << ", " << n
                                              << " nodes, seed " << seed);
            Generated g(shape, n, seed++);
            // A label longer than the reader's buffer, after many records.
            if (n > 0)
                g.tree.AppendChild(GetBodyNode(g.tree),
                                   {NodeKind::Text, 1, std::string(600000, 'L') + " - x.txt"});
            const std::string path = dir / "show.sms";
            ASSERT_TRUE(g.doc.OnSaveDocument(path));
            CKelvaneDoc opened, reference;
            ASSERT_TRUE(opened.OnOpenDocument(path));
            ASSERT_EQ(ReferenceOpen(reference, path), "");
            // Compared without printing: the texts run to megabytes.
            ASSERT_TRUE(DumpOf(opened) == DumpOf(reference));
            EXPECT_EQ(opened.Tree().NodeCount(), g.tree.NodeCount());
        }
    }
}

TEST(Differential, AStreamCutShortFailsWithTheWholeStreamsMessage) {
    testing::TempDir dir;
    Generated g(Shape::Mixed, 20000, 600);
    const std::string path = dir / "show.sms", cut = dir / "cut.sms";
    ASSERT_TRUE(g.doc.OnSaveDocument(path));
    CompoundFileStorage storage;
    std::string error;
    ASSERT_TRUE(storage.LoadFromFile(path, error)) << error;
    const std::string stream = *storage.FindStream(kDocumentStreamName);
    ASSERT_GT(stream.size(), size_t{600000});
    for (const size_t keep : {size_t{0}, size_t{3}, size_t{40}, size_t{262143}, size_t{262144},
                              size_t{262145}, size_t{524300}, stream.size() - 1}) {
        SCOPED_TRACE(::testing::Message() << keep << " bytes of " << stream.size());
        ASSERT_TRUE(storage.WriteStream(kDocumentStreamName, stream.substr(0, keep)));
        ASSERT_TRUE(storage.SaveToFile(cut, error)) << error;
        CKelvaneDoc opened, reference;
        testing::RecordingMessages messages;
        opened.SetMessages(&messages);
        EXPECT_FALSE(opened.OnOpenDocument(cut));
        const std::string expected = ReferenceOpen(reference, cut);
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(messages.loadFailures, std::vector<std::string>{cut + ": " + expected});
    }
}

} // namespace
} // namespace kelvane
