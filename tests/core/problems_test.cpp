// The problem checker and the timeline: small presentations written by hand with the
// problems and spans they must give, the writer's own counts against the checker's on
// generated presentations, and trees deeper than any recursion would survive.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "model/labels.h"
#include "model/problems.h"
#include "model/timeline.h"
#include "model/tree_ops.h"
#include "presentation_generator.h"
#include "script/smil_writer.h"

namespace kelvane {
namespace {

// Short names keep a whole tree readable as a table of rows. V and AU are the stream kinds, whose
// data word packs two clip times; for IMG and TXT the data word is a duration in milliseconds.
constexpr auto S = NodeKind::Sequence;
constexpr auto P = NodeKind::Parallel;
constexpr auto A = NodeKind::Anchor;
constexpr auto V = NodeKind::RealMedia;
constexpr auto AU = NodeKind::RealAudio;
constexpr auto IMG = NodeKind::Image;
constexpr auto TXT = NodeKind::Text;
constexpr auto REG = NodeKind::Region;

// One node below the Body: level 0 is a child of the Body.
struct Row {
    // May be at most one deeper than the row before it in the same part of the tree, or there is
    // no parent to hang the node on.
    int level;
    NodeKind kind;
    std::string label;
    // Read according to kind: Clip() packs it for streams, while images and texts take
    // milliseconds.
    uint32_t data = 0;
};

// A stream clip's data word from clip-begin and clip-end in tenths of a second.
constexpr uint32_t Clip(uint32_t begin, uint32_t end) {
    // The end takes the upper 16 bits and the begin the lower: Clip(20, 10) is 10 * 65536 + 20 =
    // 655380. A begin above 65535 would spill into the end. An end of 0 means that no clip-end is
    // set, not an end at 0 s.
    return (end << 16) | begin;
}

// Script (0), Header (1), Root Layout (2), Body (3), then the rows from index 4 on. Rows
// with a negative level go under the Root Layout instead (-1 its child, -2 a grandchild).
struct Fixture {
    PresentationTree tree;
    std::vector<CSmilRegion> regions;
    PlayerAttributes player;
    std::string localBase, documentFolder;

    explicit Fixture(const std::vector<Row>& rows) {
        BuildInitialTree(tree);
        const NodeId body = GetBodyNode(tree);
        const NodeId rootLayout = tree.FirstChild(GetHeaderNode(tree));
        // Each chain holds the path from its fixed node down to the last row added. Being
        // separate, rows for the Root Layout and rows for the Body can be mixed without disturbing
        // each other's parents.
        std::vector<NodeId> bodyChain{body}, layoutChain{rootLayout};
        for (const Row& r : rows) {
            auto& chain = r.level < 0 ? layoutChain : bodyChain;
            // Depth is the number of nodes above the new one in its chain: level 0 gives 1, just
            // the Body, and level -2 gives 2, the Root Layout and its child. Layout rows come
            // before the Body in tree order, so they take the indices from 3 on and push the Body
            // further back.
            const size_t depth = static_cast<size_t>(r.level < 0 ? -r.level : r.level + 1);
            // Cutting the chain drops the branches already finished. After levels 0, 1, 2 it holds
            // the Body and three rows; a further level 1 cuts it to the Body and the level 0 row,
            // which becomes the parent.
            chain.resize(depth);
            chain.push_back(tree.AppendChild(chain[depth - 1], {r.kind, r.data, r.label}));
        }
    }
    // Returns the fixture so that calls can be chained. The order of the calls is the region index
    // that shows up as r0, r1 and so on in the expected codes.
    Fixture& Region(std::string name, uint32_t left = 0, uint32_t top = 0, uint32_t width = 10,
                    uint32_t height = 10) {
        regions.emplace_back(std::move(name), "", left, top, width, height, kNoColor, -1);
        return *this;
    }
    // The tree and the regions are passed by pointer, so the fixture must outlive the result. The
    // player is copied: after changing it, call this again.
    CheckInputs Inputs() const {
        CheckInputs in;
        in.tree = &tree;
        in.regions = &regions;
        in.player = player;
        in.localBase = localBase;
        in.documentFolder = documentFolder;
        return in;
    }
};

// "index:code" for a node problem, "r<region index>:code" for a region problem.
std::vector<std::string> Codes(const std::vector<Problem>& problems) {
    std::vector<std::string> out;
    for (const Problem& p : problems)
        out.push_back((p.OnRegion() ? "r" + std::to_string(p.region) : std::to_string(p.index)) +
                      ":" + CodeName(p.code));
    return out;
}

// The expected codes are the complete list in order, nodes before regions, so a surplus problem
// fails a case just as a lacking one does.
struct ProblemCase {
    const char* name;
    std::vector<Row> rows;
    std::vector<std::string> regions; // each 10 x 10 at 0, 0
    std::vector<std::string> expected;
};

TEST(ProblemChecker, EachRuleOnSmallPresentations) {
    // A label names its region before the first " - ": "x - y - z.gif" asks for x, so region y
    // stays unused, and "Main" does not match "main". Clip times are a problem when the end equals
    // the begin, but not when the end is 0. For images and texts 0xFFFFFFFF counts as no duration,
    // just like 0.
    const std::vector<ProblemCase> cases = {
        {"clean",
         {{0, S, "Sequence"}, {1, V, "main - a.rm", Clip(0, 50)}, {1, IMG, "b.gif", 1}},
         {"main"},
         {}},
        {"anchor without reference, with a child",
         {{0, A, "Anchor"}, {1, IMG, "main - a.gif", 5}},
         {"main"},
         {"4:anchor-without-reference"}},
        {"an anchor labelled in lower case has a reference",
         {{0, A, "anchor"}, {1, IMG, "main - a.gif", 5}},
         {"main"},
         {}},
        {"empty containers of each kind",
         {{0, S, "Sequence"}, {0, P, "Parallel Elements"}, {0, A, "http://x/"}, {0, A, "Anchor"}},
         {},
         {"4:empty-container", "5:empty-container", "6:empty-container",
          "7:anchor-without-reference", "7:empty-container"}},
        {"a container whose only child is left out is not empty",
         {{0, S, "Sequence"}, {1, REG, "r"}},
         {},
         {"5:unwritten-node"}},
        {"unknown regions compare exactly; a clip without region names none",
         {{0, IMG, "main - a.gif", 1},
          {0, IMG, "Main - a.gif", 1},
          {0, IMG, "b.gif", 1},
          {0, IMG, "x - y - z.gif", 1}},
         {"main", "y"},
         {"5:unknown-region", "7:unknown-region", "r1:unused-region"}},
        {"nested anchors at any depth",
         {{0, A, "http://a/"},
          {1, S, "Sequence"},
          {2, A, "Anchor"},
          {3, P, "Parallel Elements"},
          {4, A, "http://c/"},
          {5, IMG, "i.gif", 1},
          {0, A, "http://d/"},
          {1, IMG, "j.gif", 1}},
         {},
         {"6:anchor-without-reference", "6:nested-anchor", "8:nested-anchor"}},
        {"left-out kinds in the Body, their subtrees not looked at",
         {{0, REG, "r"},
          {1, S, "Sequence"},
          {1, IMG, "nope - a.gif", 0},
          {0, NodeKind::Area, ""},
          {0, NodeKind::Body, "Body"},
          {1, A, "Anchor"},
          {0, NodeKind::Script, "Script"},
          {0, NodeKind::Header, "Header"},
          {0, NodeKind::RootLayout, "Root Layout"},
          {0, static_cast<NodeKind>(99), "odd"}},
         {},
         {"4:unwritten-node", "7:unwritten-node", "8:unwritten-node", "10:unwritten-node",
          "11:unwritten-node", "12:unwritten-node", "13:unwritten-node"}},
        {"below a clip nothing is written",
         {{0, V, "a.rm", Clip(0, 5)},
          {1, S, "Sequence"},
          {2, IMG, "nope - b.gif", 0},
          {1, IMG, "c.gif", 0}},
         {},
         {"5:unwritten-node", "7:unwritten-node"}},
        {"clips outside the Body are never published and use no region",
         {{-1, IMG, "main - a.gif", 0}, {-1, REG, "main"}, {-2, V, "nope - b.rm", 0}},
         {"main"},
         {"3:clip-outside-body", "5:clip-outside-body", "r0:unused-region"}},
        {"stream clip times",
         {{0, V, "a.rm", Clip(50, 30)},
          {0, AU, "b.ra", Clip(50, 50)},
          {0, V, "c.rm", Clip(50, 0)},
          {0, V, "d.rm", Clip(0, 1)},
          {0, V, "e.rm", 0},
          {0, IMG, "f.gif", Clip(50, 30)}},
         {},
         {"4:clip-times", "5:clip-times"}},
        {"images and texts without a duration",
         {{0, IMG, "a.gif", 0},
          {0, TXT, "b.txt", 0xFFFFFFFFu},
          {0, IMG, "c.gif", 1},
          {0, V, "d.rm", 0}},
         {},
         {"4:zero-duration", "5:zero-duration"}},
        {"unused regions: only clips in the written Body count",
         {{0, IMG, "a - x.gif", 1}, {0, REG, "r"}, {1, IMG, "b - x.gif", 1}},
         {"a", "b", "c"},
         {"5:unwritten-node", "r1:unused-region", "r2:unused-region"}},
    };
    for (const ProblemCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A node the script leaves out is reported once, without its subtree. In the case of
        // left-out kinds the Region is 4, and its children 5 and 6 stay silent although 6 names an
        // unknown region; the next report is for 7.
        Fixture f(c.rows);
        for (const std::string& r : c.regions)
            f.Region(r);
        // No file lookup is passed, so these cases never yield missing-media, whatever their
        // labels name.
        EXPECT_EQ(Codes(CheckPresentation(f.Inputs())), c.expected);
    }
}

TEST(ProblemChecker, RegionIdsAreXmlNames) {
    // Names are UTF-8 bytes, and the place of a character matters: \xC2\xB7 is accepted at the end
    // of a name and refused at its front. That entry is split into two literals because a hex
    // escape takes in every hex digit after it, and the letter a is one.
    const std::vector<std::pair<std::string, bool>> names = {
        {"main", true},
        {"_x", true},
        {"a:b", true},
        {":a", true},
        {"a-1.b\xC2\xB7", true},
        {"\xC3\xA9t\xC3\xA9", true},
        {"\xE4\xB8\xAD", true},
        {"a\xCC\x81", true},
        {"", false},
        {"a b", false},
        {"1a", false},
        {"-a", false},
        {".a", false},
        {"a\tb", false},
        {"\xC2\xB7"
         "a",
         false},
        {"a\xFF", false},
        {"\xC3", false},
        {"\xC0\xAE", false},      // overlong
        {"\xED\xA0\x80", false},  // a surrogate
        {"a\xEF\xBF\xBE", false}, // U+FFFE
        {"a\"b", false},
        {"a&b", false},
    };
    for (const auto& [name, valid] : names)
        EXPECT_EQ(IsXmlName(name), valid) << name;
}

TEST(ProblemChecker, RegionProblemsInRegionOrder) {
    Fixture f({{0, IMG, "a b - x.gif", 1}, {0, IMG, "main - y.gif", 1}});
    f.player = {240, 320, kNoColor}; // height 240, width 320
    // Touching the edge is allowed: 100 + 220 = 320 fits, 101 + 220 = 321 does not. Of two regions
    // with one name the later is the duplicate, and neither is unused when a clip plays in that
    // name.
    f.Region("a b").Region("main", 100, 0, 220, 240).Region("main", 101, 0, 220, 10);
    // The first is too tall by one, 1 + 240 = 241. For the second, left + width would wrap round
    // to 1 in 32 bits and seem to fit; it must still be reported.
    f.Region("tall", 0, 1, 10, 240).Region("wrap", 0xFFFFFFFFu, 0, 2, 1);
    EXPECT_EQ(Codes(CheckPresentation(f.Inputs())),
              (std::vector<std::string>{"r0:invalid-region-id", "r2:duplicate-region-id",
                                        "r2:region-outside-player", "r3:region-outside-player",
                                        "r3:unused-region", "r4:region-outside-player",
                                        "r4:unused-region"}));
    // A player size never set reports nothing in that direction.
    f.player = {0, 320, kNoColor};
    // With no height set, "tall" loses its problem, which was vertical, while regions 2 and 4 keep
    // theirs, which come from the width.
    EXPECT_EQ(Codes(CheckPresentation(f.Inputs())),
              (std::vector<std::string>{"r0:invalid-region-id", "r2:duplicate-region-id",
                                        "r2:region-outside-player", "r3:unused-region",
                                        "r4:region-outside-player", "r4:unused-region"}));
    f.player = {0, 0, kNoColor};
    EXPECT_EQ(Codes(CheckPresentation(f.Inputs())),
              (std::vector<std::string>{"r0:invalid-region-id", "r2:duplicate-region-id",
                                        "r3:unused-region", "r4:unused-region"}));
}

TEST(ProblemChecker, OneNodesProblemsInTableOrder) {
    // One node is made to break several rules at once: the inner anchor has no reference, no
    // children and an anchor above it. The clip names an unknown region, ends before it begins and
    // has no file.
    Fixture f({{0, A, "http://a/"}, {1, A, "Anchor"}, {1, V, "nope - x.rm", Clip(9, 3)}});
    f.Region("bad id").Region("bad id");
    f.player = {5, 5, kNoColor};
    f.localBase = "/media/";
    const auto problems = CheckPresentation(f.Inputs(), [](const std::string&) { return false; });
    EXPECT_EQ(Codes(problems),
              (std::vector<std::string>{
                  "5:anchor-without-reference", "5:empty-container", "5:nested-anchor",
                  "6:unknown-region", "6:clip-times", "6:missing-media", "r0:invalid-region-id",
                  "r0:region-outside-player", "r0:unused-region", "r1:invalid-region-id",
                  "r1:duplicate-region-id", "r1:region-outside-player", "r1:unused-region"}));
    const ProblemCounts counts = CountProblems(problems);
    // Six errors: the anchor without reference, the nested anchor, the unknown region, two invalid
    // ids and one duplicate. The five warnings are the empty container, the clip times, the
    // missing file and two regions outside the player.
    EXPECT_EQ(counts.errors, 6u);
    EXPECT_EQ(counts.warnings, 5u);
    EXPECT_EQ(counts.infos, 2u);
    // The missing file's problem is the same whether found in the walk or apart from it.
    std::vector<Problem> structural = CheckPresentation(f.Inputs());
    // Collecting the paths asks nothing about the disk; that is left to FindMissingMedia, so the
    // two steps can run apart.
    const auto files = CollectMediaFiles(f.Inputs());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, "/media/x.rm");
    // Merging has to put the missing file back in its place, after node 6's clip times and before
    // the first region, because the comparison with the single walk includes the order.
    EXPECT_EQ(MergeProblems(std::move(structural),
                            FindMissingMedia(files, [](const std::string&) { return false; })),
              problems);
}

TEST(ProblemChecker, MissingMediaLooksForLocalFilesOnly) {
    // These names are the whole file system of this test; nothing is read from the disk.
    const std::set<std::string> present = {"/m/a.rm", "/m/sub/c.rm", "/doc/d.rm", "/abs/e.rm"};
    const FileExists exists = [&](const std::string& p) { return present.count(p) != 0; };
    const std::vector<Row> rows = {
        {0, V, "main - a.rm", Clip(0, 1)},             // 4
        {0, V, "main - b.rm", Clip(0, 1)},             // 5
        {0, V, "main - sub\\c.rm", Clip(0, 1)},        // 6
        {0, V, "http://host/x.rm", Clip(0, 1)},        // 7
        {0, V, "main - rtsp://host/x.rm", Clip(0, 1)}, // 8
        {0, V, "C:\\media\\x.rm", Clip(0, 1)},         // 9
        {0, V, "/abs/e.rm", Clip(0, 1)},               // 10
        {0, V, "d.rm", Clip(0, 1)},                    // 11
        {-1, V, "nowhere.rm", Clip(0, 1)},             // outside the Body: not looked for
    };
    struct Case {
        std::string base, folder;
        std::vector<std::string> missing;
    };
    // The local base goes before the document's folder: with /m/ the clip d.rm is looked for as
    // /m/d.rm and is missing, though /doc/d.rm exists. A base works with or without its closing
    // slash, and backslashes become slashes, both in the base and in the clips' locations.
    // Locations with http or rtsp are not looked for under any base.
    const std::vector<Case> cases = {
        {"/m/", "/doc", {"/m/b.rm", "C:/media/x.rm", "/m/d.rm"}},
        {"/m", "/doc", {"/m/b.rm", "C:/media/x.rm", "/m/d.rm"}},
        {"\\m\\", "", {"/m/b.rm", "C:/media/x.rm", "/m/d.rm"}},
        {"", "/doc", {"/doc/a.rm", "/doc/b.rm", "/doc/sub/c.rm", "C:/media/x.rm"}},
        // No folder to take relative locations against: only absolute ones are looked for.
        {"", "", {"C:/media/x.rm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base + " | " + c.folder);
        Fixture f(rows);
        f.Region("main");
        f.localBase = c.base;
        f.documentFolder = c.folder;
        std::vector<std::string> missing;
        // The fixture also gives problems of other kinds, such as the clip outside the Body, so
        // the list is filtered by code before the paths are compared.
        for (const Problem& p : CheckPresentation(f.Inputs(), exists))
            if (p.code == ProblemCode::MissingMedia)
                missing.push_back(p.path);
        EXPECT_EQ(missing, c.missing);
    }
    EXPECT_EQ(DocumentFolder("/home/ann/show.sms"), "/home/ann");
    // Either kind of slash ends the folder, and the separators inside it are kept as they were
    // written.
    EXPECT_EQ(DocumentFolder("C:\\shows\\show.sms"), "C:\\shows");
    EXPECT_EQ(DocumentFolder("show.sms"), "");
}

// Reading each folder once gives the file system's own answers.
TEST(ProblemChecker, FolderListingAgreesWithTheFileSystem) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "kelvane-media-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const fs::path dir = tmpl;
    // A directory with a clip's name must not count as a media file.
    fs::create_directory(dir / "clip.rm");
    fs::create_directory(dir / "sub");
    std::ofstream(dir / "a.rm") << "x";
    std::ofstream(dir / "sub" / "b.rm") << "x";
    fs::create_symlink(dir / "a.rm", dir / "link.rm");
    // The link itself exists but its target does not, so the answer must be no; the link to a.rm,
    // by contrast, counts as a file.
    fs::create_symlink(dir / "gone.rm", dir / "dangling.rm");
    fs::create_directory_symlink(dir / "sub", dir / "sublink");
    const std::string d = dir.string();
    // Besides plain files, the table covers links to files and folders, a path that goes on below
    // a file, a closing slash after a folder, and paths with . and .. in them.
    const std::vector<std::pair<std::string, bool>> paths = {
        {d + "/a.rm", true},         {d + "/sub/b.rm", true},     {d + "/link.rm", true},
        {d + "/sublink/b.rm", true}, {d + "/clip.rm", false},     {d + "/sub", false},
        {d + "/sublink", false},     {d + "/dangling.rm", false}, {d + "/gone.rm", false},
        {d + "/none/x.rm", false},   {d + "/a.rm/x", false},      {d + "/sub/", false},
        {d + "/./a.rm", true},       {d + "/sub/../a.rm", true},
    };
    // One listing serves both rounds and remembers what it has read, so everything in the
    // directory has to be in place before it is used.
    const FileExists listing = FolderListingFileExists();
    for (int round = 0; round < 2; ++round) // the second round answers from what was read
        for (const auto& [path, present] : paths) {
            // The direct lookup is held to the same table, so a failure shows whether the listing
            // or the expectation is at odds with the disk.
            EXPECT_EQ(FileExistsOnDisk(path), present) << path;
            EXPECT_EQ(listing(path), present) << path;
        }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(ProblemChecker, PlacesAndMessages) {
    Fixture f(
        {{0, S, "Sequence"}, {1, V, "main - intro.rm", Clip(20, 10)}, {0, P, "Parallel Elements"}});
    f.Region("main").Region("1st");
    const std::vector<Problem> problems = CheckPresentation(f.Inputs());
    // Fatal, since the lines below take problems by position.
    ASSERT_EQ(Codes(problems),
              (std::vector<std::string>{"5:clip-times", "6:empty-container", "r1:invalid-region-id",
                                        "r1:unused-region"}));
    // The path leaves out the Script at the top and begins with the Body. A region's place is just
    // its name, here the same for both of its problems.
    const std::vector<std::string> places = ProblemPlaces(problems, f.tree, f.regions);
    EXPECT_EQ(places, (std::vector<std::string>{"Body \u203A Sequence \u203A main - intro.rm",
                                                "Body \u203A Parallel Elements", "1st", "1st"}));
    // Places worked out for the whole list must equal those worked out one at a time.
    for (size_t i = 0; i < problems.size(); ++i)
        EXPECT_EQ(places[i], ProblemPlace(problems[i], f.tree, f.regions));
    // Clip(20, 10) holds tenths of a second, hence 2.0s and 1.0s in the text.
    EXPECT_EQ(ProblemMessage(problems[0], f.tree, f.regions, f.player),
              "The clip end (1.0s) is not after the clip begin (2.0s).");
    EXPECT_EQ(ProblemMessage(problems[1], f.tree, f.regions, f.player),
              "The Parallel Elements container is empty; the script writes nothing for it.");
    // A node removed since the check is still described.
    f.tree.Remove(problems[0].node);
    EXPECT_FALSE(ProblemMessage(problems[0], f.tree, f.regions, f.player).empty());
    EXPECT_EQ(NodePath(f.tree, f.tree.Root()), "Script");
}

// "begin-end" for every node with a span, "?" when unknown, by pre-order index.
std::vector<std::string> Spans(const PresentationTimeline& t) {
    std::vector<std::string> out;
    for (const TimedNode& n : t.Nodes()) {
        // The unknown time is a reserved value and would otherwise be printed as an ordinary
        // number.
        auto time = [](int64_t ms) {
            return ms == kUnknownTime ? std::string("?") : std::to_string(ms);
        };
        out.push_back(std::to_string(n.index) + ":" + time(n.span.begin) + "-" + time(n.span.end));
    }
    return out;
}

// Nodes without a span do not appear in spans, so a gap in the indices is part of the expectation.
// The length is the end of the Body, or 0 when nothing is timed.
struct TimelineCase {
    const char* name;
    std::vector<Row> rows;
    std::vector<std::string> spans; // the Body (3) first
    int64_t length;
};

TEST(Timeline, SpansOfSmallPresentations) {
    constexpr int64_t U = kUnknownTime;
    // Children of a sequence follow each other, while those of a parallel group begin together and
    // the latest end closes the group: Clip(10, 50) lasts 4000 ms, so the next image runs
    // 4000-4500. After an unknown end everything later in the sequence begins at an unknown time.
    // An anchor has no timing of its own: its children run one after another or together, as the
    // group around it plays.
    const std::vector<TimelineCase> cases = {
        {"a sequence plays one after another",
         {{0, S, "Sequence"}, {1, IMG, "a", 1000}, {1, TXT, "b", 2000}},
         {"3:0-3000", "4:0-3000", "5:0-1000", "6:1000-3000"},
         3000},
        {"the Body is a sequence",
         {{0, IMG, "a", 100}, {0, IMG, "b", 200}},
         {"3:0-300", "4:0-100", "5:100-300"},
         300},
        {"a parallel group ends with its last child",
         {{0, P, "Parallel Elements"},
          {1, IMG, "a", 1000},
          {1, V, "b", Clip(10, 50)},
          {0, IMG, "c", 500}},
         {"3:0-4500", "4:0-4000", "5:0-1000", "6:0-4000", "7:4000-4500"},
         4500},
        {"stream clips: end not after begin lasts 0, no duration lasts 0",
         {{0, V, "a", Clip(50, 30)},
          {0, V, "b", Clip(50, 50)},
          {0, IMG, "c", 0},
          {0, TXT, "d", 0xFFFFFFFFu},
          {0, AU, "e", Clip(0, 7)}},
         {"3:0-700", "4:0-0", "5:0-0", "6:0-0", "7:0-0", "8:0-700"},
         700},
        {"unknown spreads along a sequence and out of its groups",
         {{0, S, "Sequence"},
          {1, IMG, "a", 100},
          {1, V, "b", Clip(10, 0)},
          {1, IMG, "c", 100},
          {0, P, "Parallel Elements"},
          {1, IMG, "d", 100}},
         {"3:0-?", "4:0-?", "5:0-100", "6:100-?", "7:?-?", "8:?-?", "9:?-?"},
         U},
        {"a parallel group with an unknown child has an unknown end",
         {{0, P, "Parallel Elements"}, {1, V, "a", Clip(0, 0)}, {1, IMG, "b", 100}},
         {"3:0-?", "4:0-?", "5:0-?", "6:0-100"},
         U},
        {"an anchor stands in its place in a sequence",
         {{0, S, "Sequence"},
          {1, IMG, "a", 1000},
          {1, A, "http://x/"},
          {2, IMG, "b", 500},
          {2, IMG, "c", 500},
          {1, IMG, "d", 1000}},
         {"3:0-3000", "4:0-3000", "5:0-1000", "6:1000-2000", "7:1000-1500", "8:1500-2000",
          "9:2000-3000"},
         3000},
        {"an anchor in a parallel group begins its children together",
         {{0, P, "Parallel Elements"},
          {1, A, "http://x/"},
          {2, IMG, "a", 1000},
          {2, IMG, "b", 3000},
          {1, IMG, "c", 2000}},
         {"3:0-3000", "4:0-3000", "5:0-3000", "6:0-1000", "7:0-3000", "8:0-2000"},
         3000},
        {"nested anchors and an anchor in error are timed alike",
         {{0, A, "Anchor"},
          {1, IMG, "a", 1000},
          {1, A, "http://y/"},
          {2, IMG, "b", 500},
          {1, IMG, "c", 200},
          {0, IMG, "d", 1}},
         {"3:0-1701", "4:0-1700", "5:0-1000", "6:1000-1500", "7:1000-1500", "8:1500-1700",
          "9:1700-1701"},
         1701},
        {"unknown through an anchor in a sequence",
         {{0, A, "http://x/"}, {1, V, "a", Clip(5, 0)}, {1, IMG, "b", 100}, {0, IMG, "c", 100}},
         {"3:0-?", "4:0-?", "5:0-?", "6:?-?", "7:?-?"},
         U},
        {"unknown through an anchor in a parallel group",
         {{0, P, "Parallel Elements"},
          {1, A, "http://x/"},
          {2, S, "Sequence"},
          {3, V, "a", Clip(5, 0)},
          {1, IMG, "b", 100},
          {0, IMG, "c", 100}},
         {"3:0-?", "4:0-?", "5:0-?", "6:0-?", "7:0-?", "8:0-100", "9:?-?"},
         U},
        {"a group with an unknown begin",
         {{0, V, "a", 0},
          {0, P, "Parallel Elements"},
          {1, IMG, "b", 100},
          {0, A, "http://x/"},
          {1, S, "Sequence"}},
         {"3:0-?", "4:0-?", "5:?-?", "6:?-?", "7:?-?"},
         U},
        {"empty containers and left-out nodes have no span",
         {{0, S, "Sequence"},
          {0, IMG, "a", 100},
          {0, REG, "r"},
          {1, IMG, "b", 100},
          {0, V, "c", Clip(0, 10)},
          {1, IMG, "d", 100},
          {0, P, "Parallel Elements"}},
         {"3:0-1100", "5:0-100", "8:100-1100"},
         1100},
        {"a container whose children all lack a span spans zero where it stands",
         {{0, IMG, "a", 100},
          {0, S, "Sequence"},
          {1, REG, "r"},
          {0, A, "http://x/"},
          {1, P, "Parallel Elements"},
          {0, P, "Parallel Elements"},
          {1, A, "http://y/"},
          {2, S, "Sequence"}},
         {"3:0-100", "4:0-100", "5:100-100", "7:100-100", "9:100-100", "10:100-100"},
         100},
        {"outside the Body nothing is timed",
         {{-1, IMG, "a", 100}, {-1, S, "Sequence"}, {-2, IMG, "b", 100}},
         {},
         0},
    };
    // A container with no children has no span, but one whose children all lack a span gets an
    // empty one where it stands. After a 100 ms image, a Sequence holding just a Region is
    // 100-100.
    for (const TimelineCase& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.rows);
        const PresentationTimeline t = PresentationTimeline::Compute(f.tree);
        EXPECT_EQ(Spans(t), c.spans);
        EXPECT_EQ(t.Length(), c.length);
        for (const TimedNode& n : t.Nodes()) {
            // Fatal, because the next line follows the pointer. Together they show that looking up
            // a node gives the same span as the list.
            ASSERT_NE(t.SpanOf(n.node), nullptr);
            EXPECT_EQ(*t.SpanOf(n.node), n.span);
        }
        // Timing starts at the Body; the Script above it has no span, even when the Body has one.
        EXPECT_EQ(t.SpanOf(f.tree.Root()), nullptr);
    }
}

TEST(Timeline, Texts) {
    EXPECT_EQ(FormatLength(155500), "2:35.5");
    EXPECT_EQ(FormatLength(0), "0:00.0");
    // Minutes go on past 59, with no hours. The 9.999 s are cut to 09.9, since rounding would give
    // 10.0.
    EXPECT_EQ(FormatLength(3600000 + 9999), "60:09.9");
    EXPECT_EQ(FormatLength(kUnknownTime), "unknown");
    // Cut to tenths as well: 1.55 s becomes 1.5, not 1.6.
    EXPECT_EQ(FormatSeconds(1550), "1.5");
    EXPECT_EQ(FormatSeconds(kUnknownTime), "?");
    // The begin does not matter when there is no clip end: the length stays unknown.
    EXPECT_EQ(ClipLength(V, Clip(10, 0)), kUnknownTime);
    // An image with this value lasts no time at all, rather than some 49 days.
    EXPECT_EQ(ClipLength(IMG, 0xFFFFFFFFu), 0);
}

// The writer counts anchors without reference as errors and empty containers as warnings;
// the checker's problems of those two codes are exactly those counts.
void ExpectWriterCounts(const PresentationTree& tree, const std::vector<CSmilRegion>& regions) {
    // Both sides get the same tree and regions, so a difference in the counts comes from how they
    // judge the nodes.
    ScriptInputs inputs;
    inputs.regions = regions;
    inputs.verbose = false;
    SmilWriter writer(tree, inputs);
    std::string out;
    // The writer counts while it writes, so this has to run before the counters are read. The
    // script text itself is not looked at.
    writer.WriteSmilScript(out, "x.smi", false);
    CheckInputs in;
    in.tree = &tree;
    in.regions = &regions;
    size_t errors = 0, warnings = 0;
    for (const Problem& p : CheckPresentation(in)) {
        // The comparison adds 1 or 0. Problems with other codes, such as nested anchors or unknown
        // regions, are passed over.
        errors += p.code == ProblemCode::AnchorWithoutReference;
        warnings += p.code == ProblemCode::EmptyContainer;
    }
    EXPECT_EQ(errors, static_cast<size_t>(writer.ErrorCount()));
    EXPECT_EQ(warnings, static_cast<size_t>(writer.WarningCount()));
}

TEST(ProblemChecker, WriterCountsEqualTheCheckersOnGeneratedPresentations) {
    for (const size_t nodes : {16u, 200u, 5000u, 60000u}) {
        for (const uint32_t seed : {1u, 2u, 7u}) {
            // The trace names the size and the seed, which tell which presentation failed.
            SCOPED_TRACE(std::to_string(nodes) + " nodes, seed " + std::to_string(seed));
            CKelvaneDoc doc;
            PresentationTree tree;
            const bench::PresentationShape shape =
                bench::GeneratePresentation(doc, tree, nodes, seed);
            // A tree of another size would make the trace and the size test further down
            // misleading, so the test stops here.
            ASSERT_EQ(tree.NodeCount(), nodes);
            ExpectWriterCounts(tree, doc.Regions().All());
            if (nodes >= 5000) {
                // Large enough to hold both kinds, so the comparison is not of zeros.
                CheckInputs in;
                in.tree = &tree;
                // The address of the document's own list is taken, so doc must stay alive and
                // unchanged while the checker runs.
                in.regions = &doc.Regions().All();
                const ProblemCounts c = CountProblems(CheckPresentation(in));
                EXPECT_GT(c.errors, 0u);
                EXPECT_GT(c.warnings, 0u);
                EXPECT_EQ(shape.nodes, nodes);
            }
        }
    }
}

TEST(ProblemChecker, WriterCountsEqualTheCheckersOnForeignShapes) {
    // What the editor never builds but a foreign file may hold: anchors in anchors, empty
    // groups below left-out nodes and below clips, a Body kind inside the Body.
    Fixture f({{0, A, "Anchor"},
               {1, A, "Anchor"},
               {2, S, "Sequence"},
               {0, REG, "r"},
               {1, S, "Sequence"},
               {1, A, "Anchor"},
               {0, V, "a.rm", Clip(0, 1)},
               {1, P, "Parallel Elements"},
               {1, A, "Anchor"},
               {0, NodeKind::Body, "Body"},
               {1, S, "Sequence"},
               {0, P, "Parallel Elements"},
               {1, A, "Anchor"},
               {-1, S, "Sequence"},
               {-1, A, "Anchor"}});
    // The first anchor chain alone gives two anchors without reference and one empty Sequence. No
    // totals are written down: what matters is that the writer and the checker agree on which
    // subtrees to pass over.
    ExpectWriterCounts(f.tree, f.regions);
    // An empty Body writes nothing and counts nothing.
    Fixture empty({});
    ExpectWriterCounts(empty.tree, empty.regions);
    // A Body without children is not reported as an empty container, although a Sequence or a
    // Parallel group would be.
    EXPECT_TRUE(CheckPresentation(empty.Inputs()).empty());
}

// Half a million levels: every walk is iterative, and deep paths show their ends only.
TEST(ProblemChecker, TreesDeeperThanAnyStack) {
    // Deep enough that one stack frame per level would exhaust a usual thread stack, be it in the
    // checks, the paths, the writer or the timeline.
    constexpr int kDepth = 500000;
    PresentationTree tree;
    BuildInitialTree(tree);
    NodeId n = tree.AppendChild(GetBodyNode(tree), {A, 0, "http://top/"});
    // Even steps add a Sequence and odd ones a Parallel group. The last step, 499999, is odd, so
    // the innermost container is parallel and its two children begin together.
    for (int i = 0; i < kDepth; ++i)
        n = tree.AppendChild(n, {i % 2 ? P : S, 0, i % 2 ? "Parallel Elements" : "Sequence"});
    // Its only enclosing anchor is at the very top, so finding it nested means carrying that fact
    // down through all the levels between.
    const NodeId inner = tree.AppendChild(n, {A, 0, "Anchor"});
    tree.AppendChild(inner, {IMG, 0, "x.gif"});
    tree.AppendChild(n, {V, Clip(0, 0), "y.rm"});
    std::vector<CSmilRegion> regions;
    CheckInputs in;
    in.tree = &tree;
    in.regions = &regions;
    // The two clips have relative names; without a folder to take them against, neither would be
    // collected as a media file.
    in.documentFolder = "/doc";
    const std::vector<Problem> problems =
        CheckPresentation(in, [](const std::string&) { return true; });
    // The top anchor is node 4 and the containers take 5 to 500004, which puts the inner anchor at
    // 500005 and its image right after it.
    const uint32_t innerIndex = 4 + 1 + kDepth;
    EXPECT_EQ(Codes(problems),
              (std::vector<std::string>{std::to_string(innerIndex) + ":anchor-without-reference",
                                        std::to_string(innerIndex) + ":nested-anchor",
                                        std::to_string(innerIndex + 1) + ":zero-duration"}));
    const std::vector<std::string> places = ProblemPlaces(problems, tree, regions);
    // The first two names and the last four are kept, with one ellipsis for all between them, so
    // the text stays short at any depth.
    EXPECT_EQ(places[0], "Body \u203A http://top/ \u203A \u2026 \u203A Parallel Elements \u203A "
                         "Sequence \u203A Parallel Elements \u203A Anchor");
    EXPECT_EQ(NodePath(tree, inner), places[0]);
    EXPECT_EQ(CollectMediaFiles(in).size(), 2u);
    ExpectWriterCounts(tree, regions);

    const PresentationTimeline t = PresentationTimeline::Compute(tree);
    // The five besides the containers are the Body, the top anchor, the inner anchor and the two
    // clips.
    EXPECT_EQ(t.Nodes().size(), static_cast<size_t>(kDepth) + 5);
    // The stream clip has no end, and that unknown end passes up through every container to the
    // Body.
    EXPECT_EQ(t.Length(), kUnknownTime);
    // Each container on the way down begins at 0, and the image has no duration. The inner
    // anchor's span is therefore known and empty, although its sibling's end is not known.
    EXPECT_EQ(*t.SpanOf(inner), (TimeSpan{0, 0}));
}

} // namespace
} // namespace kelvane
