// Reading SMIL scripts into presentations: the round trip over what the writer publishes,
// scripts written by hand in other styles, and hostile ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/document.h"
#include "model/labels.h"
#include "model/tree_archive.h"
#include "model/tree_ops.h"
#include "model_test_support.h"
#include "presentation_generator.h"
#include "publish/local_publish.h"
#include "script/smil_reader.h"
#include "script/smil_writer.h"

namespace kelvane {
namespace {

using testing::TempDir;

// A document with the tree it stores, as the command-line tool holds them.
struct Doc {
    CKelvaneDoc doc;
    PresentationTree& tree = doc.Tree();
    Doc() { doc.OnNewDocument(); }
};

struct Options {
    int32_t indent = 3;
    bool verbose = false;
    bool remote = false;
};

std::string OptionsText(const Options& o) {
    return "indent " + std::to_string(o.indent) + (o.verbose ? " verbose" : " quiet") +
           (o.remote ? " remote" : " local");
}

// The script of a document, with a fixed date. `like` gives the document path, title and
// description that a verbose script shows, so that an imported document (which has none of
// them) writes the same bytes as the one it came from.
std::string Publish(const Doc& d, const Options& o, const Doc* like = nullptr) {
    ScriptInputs in = ScriptInputs::FromDocument(d.doc, o.indent, o.verbose);
    in.dateTimeText = "Fri Dec 25 09:30:00 2026";
    if (like) {
        in.documentPath = like->doc.GetPathName();
        in.documentTitle = like->doc.GetTitle();
        in.comments = like->doc.GetSummaryComments();
    }
    return GenerateScript(d.tree, in, "/home/ann/show.smi", o.remote).text;
}

// A script as its file holds it (CR LF) read into a new document.
std::unique_ptr<Doc> Import(std::string_view lfText, SmilReadResult& r) {
    auto d = std::make_unique<Doc>();
    PresentationTree tree;
    ImportedScript script;
    r = ReadSmilScript(ToTextMode(lfText), tree, script);
    ApplyImportedScript(d->doc, tree, script);
    return d;
}

// Publishes, imports and publishes again with the same options: the same bytes, and a report
// that holds only the line about a verbose script's header comments.
void ExpectRoundTrip(const Doc& original, const Options& o) {
    SCOPED_TRACE(OptionsText(o));
    const std::string script = Publish(original, o);
    SmilReadResult r;
    const auto imported = Import(script, r);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Publish(*imported, o, &original), script);
    if (o.verbose) {
        ASSERT_EQ(r.report.size(), 1u);
        EXPECT_EQ(r.report[0], "line 3: the comments before <head> (the date, source and "
                               "description of a verbose script) are not imported");
    } else {
        EXPECT_TRUE(r.report.empty()) << r.report.front();
    }
    EXPECT_TRUE(imported->doc.IsModified());
    EXPECT_TRUE(imported->doc.GetPathName().empty());
}

std::vector<Options> EveryOption() {
    std::vector<Options> all;
    for (int32_t indent : {0, 3, 30})
        for (bool verbose : {false, true})
            for (bool remote : {false, true})
                all.push_back({indent, verbose, remote});
    return all;
}

// The tag of a clip kind, as the writer writes it.
const char* Tag(NodeKind k) {
    switch (k) {
    case NodeKind::RealText:
        return "textstream";
    case NodeKind::RealPix:
        return "ref";
    case NodeKind::RealMedia:
        return "video";
    case NodeKind::RealAudio:
        return "audio";
    case NodeKind::Flash:
        return "animation";
    case NodeKind::Image:
        return "img";
    case NodeKind::Text:
        return "text";
    case NodeKind::Sequence:
        return "seq";
    case NodeKind::Parallel:
        return "par";
    case NodeKind::Anchor:
        return "a";
    default:
        return "?";
    }
}

// The Body's subtree in a compact text: seq(...), par(...), a'label'(...), and clips as
// tag'label' with "=ms" for a duration and "[begin,end]" in ms for clip times.
std::string BodyShape(const PresentationTree& t) {
    std::string s;
    struct Item {
        NodeId node;
        bool close;
    };
    std::vector<Item> stack;
    auto pushChildren = [&](NodeId n) {
        for (uint32_t i = t.ChildCount(n); i > 0; --i)
            stack.push_back({t.Child(n, i - 1), false});
    };
    pushChildren(GetBodyNode(t));
    while (!stack.empty()) {
        const Item it = stack.back();
        stack.pop_back();
        if (it.close) {
            s += ')';
            continue;
        }
        if (!s.empty() && s.back() != '(')
            s += ' ';
        const NodeKind k = t.Kind(it.node);
        s += Tag(k);
        if (k == NodeKind::Anchor || IsClip(k))
            s += "'" + std::string(t.Label(it.node)) + "'";
        if (IsTimedClip(k) && t.Data(it.node) != 0)
            s += "=" + std::to_string(t.Data(it.node));
        if (IsStreamClip(k) && t.Data(it.node) != 0)
            s += "[" + std::to_string(ClipBeginMs(t.Data(it.node))) + "," +
                 std::to_string(ClipEndMs(t.Data(it.node))) + "]";
        if (IsContainer(k)) {
            s += '(';
            stack.push_back({it.node, true});
            pushChildren(it.node);
        }
    }
    return s;
}

std::string RegionText(const CSmilRegion& r) {
    char color[16];
    std::snprintf(color, sizeof color, "%08X", r.color);
    return r.name + " '" + r.fit + "' " + std::to_string(r.left) + "," + std::to_string(r.top) +
           "," + std::to_string(r.width) + "," + std::to_string(r.height) + " z" +
           std::to_string(r.zIndex) + " c" + color;
}

// A script with the given head and body contents, each beginning on a line of its own: the
// head's on line 3, the body's on line 6 when the head holds one line.
std::string Smil(const std::string& head, const std::string& body) {
    return "<smil>\n<head>\n" + head + "\n</head>\n<body>\n" + body + "\n</body>\n</smil>\n";
}

// --- The round trip --------------------------------------------------------------------

// The generated presentations, with a link given to every anchor without reference that has
// children: the writer leaves out such an anchor's tags, so which elements it held is not in
// its script. Anchors without reference and without children stay.
void GenerateRoundTrippable(Doc& d, size_t nodes, uint32_t seed) {
    d.tree.Clear();
    bench::GeneratePresentation(d.doc, d.tree, nodes, seed);
    d.tree.ForEachInSubtree(GetBodyNode(d.tree), [&](NodeId n, uint32_t) {
        if (d.tree.Kind(n) == NodeKind::Anchor && d.tree.Label(n) == kAnchorLabel &&
            d.tree.HasChildren(n))
            d.tree.SetLabel(n, "http://www.example.com/linked-" + std::to_string(n) + ".html");
    });
}

TEST(SmilRoundTrip, GeneratedPresentationsGiveTheSameScript) {
    for (const size_t nodes : {300u, 4000u}) {
        for (const uint32_t seed : {1u, 7u}) {
            SCOPED_TRACE(std::to_string(nodes) + " nodes, seed " + std::to_string(seed));
            Doc d;
            GenerateRoundTrippable(d, nodes, seed);
            d.doc.SetPathName("/home/ann/show.sms");
            // Both bases are set; each script names the one it uses.
            for (const Options& o : EveryOption())
                ExpectRoundTrip(d, o);
        }
    }
}

TEST(SmilRoundTrip, ImportKeepsTheTreeRegionsPlayerAndBase) {
    Doc d;
    GenerateRoundTrippable(d, 2000, 3);
    SmilReadResult r;
    const auto local = Import(Publish(d, {}), r);
    ASSERT_TRUE(r.ok) << r.error;
    // The script writes the backslashes of locations as slashes.
    std::string want = BodyShape(d.tree);
    ToForwardSlashes(want);
    EXPECT_EQ(BodyShape(local->tree), want);
    // Region nodes under the Header, one per region, in order.
    const NodeId header = GetHeaderNode(local->tree), wantHeader = GetHeaderNode(d.tree);
    ASSERT_EQ(local->tree.ChildCount(header), d.tree.ChildCount(wantHeader));
    for (uint32_t i = 0; i < d.tree.ChildCount(wantHeader); ++i) {
        EXPECT_EQ(local->tree.Kind(local->tree.Child(header, i)),
                  d.tree.Kind(d.tree.Child(wantHeader, i)));
        EXPECT_EQ(local->tree.Label(local->tree.Child(header, i)),
                  d.tree.Label(d.tree.Child(wantHeader, i)));
    }
    ASSERT_EQ(local->doc.Regions().GetRegionCount(), d.doc.Regions().GetRegionCount());
    for (size_t i = 0; i < d.doc.Regions().GetRegionCount(); ++i) {
        CSmilRegion want = d.doc.Regions().At(i);
        want.color = kNoColor; // the script holds no region colour
        EXPECT_EQ(local->doc.Regions().At(i), want);
    }
    EXPECT_EQ(local->doc.Player(), d.doc.Player());
    EXPECT_EQ(local->doc.LocalBase(), d.doc.LocalBase());
    EXPECT_EQ(local->doc.RemoteBase(), "");
    EXPECT_EQ(local->doc.GetSummaryTitle(), d.doc.GetSummaryTitle());
    EXPECT_EQ(local->doc.GetSummarySubject(), d.doc.GetSummarySubject());
    EXPECT_EQ(local->doc.GetSummaryAuthor(), d.doc.GetSummaryAuthor());

    const auto remote = Import(Publish(d, {3, false, true}), r);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(remote->doc.LocalBase(), "");
    EXPECT_EQ(remote->doc.RemoteBase(), d.doc.RemoteBase());
}

// Every shape the writer has: all kinds with and without region and times, texts that need
// entities, every kind of location, empty containers of every kind, an empty anchor without
// reference, and the largest times.
void BuildEveryShape(Doc& d) {
    PresentationTree& t = d.tree;
    t.Clear();
    BuildInitialTree(t);
    d.doc.SetPlayer(PlayerAttributes{240, 320, 0x00302010u});
    const NodeId header = GetHeaderNode(t);
    const CSmilRegion regions[] = {
        {"main", "", 0, 0, 320, 180, kNoColor, -1},
        {"side & \"quoted\" <r>", "meet", 10, 20, 100, 50, kNoColor, 0},
        {"Überschrift", "fill", 0, 180, 320, 60, kNoColor, 10},
    };
    for (const CSmilRegion& r : regions) {
        d.doc.Regions().AddRegion(r);
        t.AppendChild(header, {NodeKind::Region, 0, MakeRegionLabel(r.name, r.fit)});
    }
    if (SummaryInfo* s = d.doc.Summary()) {
        s->SetTitle("Show \"one\" & <two>");
        s->SetSubject("Ann's 'subject'  with  blanks ");
        s->SetAuthor("Zoë & Bob");
        s->SetComments("A description\r\nof two lines.");
    }
    const NodeId body = GetBodyNode(t);
    auto add = [&](NodeId parent, NodeKind k, std::string label, uint32_t data = 0) {
        return t.AppendChild(parent, {k, data, std::move(label)});
    };
    const NodeId seq = add(body, NodeKind::Sequence, "Sequence");
    add(seq, NodeKind::RealText, "main - text\\intro.rt",
        WithClipEnd(WithClipBegin(0, 1500), 5300));
    add(seq, NodeKind::RealPix, "slides/a.rp", WithClipBegin(0, 100));
    add(seq, NodeKind::RealMedia, "main - D:\\clips\\x & y.rm",
        WithClipEnd(WithClipBegin(0, 6553500), 6553500));
    add(seq, NodeKind::RealAudio, "/srv/audio/<loud>.ra", WithClipEnd(0, 900));
    add(seq, NodeKind::Flash, "Überschrift - rtsp://stream.example.com/a.swf");
    add(seq, NodeKind::Image, "side & \"quoted\" <r> - http://h/x.jpg?a=1&b=2", 950);
    add(seq, NodeKind::Image, "img.gif", 0xFFFFFFFEu);
    add(seq, NodeKind::Text, "main - notes/a b - c.txt", 100);
    add(seq, NodeKind::Text, "", 0);
    add(seq, NodeKind::Image, "main - ", 2000);
    // Written with U+FFFD in place of what XML cannot hold, and so read back.
    add(seq, NodeKind::RealMedia, "control\x01 and \xff bytes.rm");
    add(seq, NodeKind::Sequence, "Sequence");
    const NodeId par = add(body, NodeKind::Parallel, "Parallel Elements");
    add(par, NodeKind::Parallel, "Parallel Elements");
    const NodeId a = add(par, NodeKind::Anchor, "http://www.example.com/?q=\"x\"&r=<y>");
    add(a, NodeKind::RealMedia, "v.rm");
    const NodeId inner = add(a, NodeKind::Sequence, "Sequence");
    add(inner, NodeKind::Sequence, "Sequence");
    add(par, NodeKind::Anchor, "#");
    add(par, NodeKind::Anchor, std::string(kAnchorLabel));
    add(body, NodeKind::Anchor, std::string(kAnchorLabel));
    add(body, NodeKind::Sequence, "Sequence");
}

TEST(SmilRoundTrip, EveryShapeWithEveryBaseGivesTheSameScript) {
    const std::pair<const char*, const char*> bases[] = {
        {"", ""},
        {"C:\\media\\", "stream.example.com/media/"},
        {"/home/ann/media/", "host/"},
        {"media/", ""},
    };
    for (const auto& [local, remote] : bases) {
        SCOPED_TRACE(std::string("bases '") + local + "' '" + remote + "'");
        Doc d;
        BuildEveryShape(d);
        d.doc.SetBaseAddressesRaw(local, remote);
        for (const Options& o : EveryOption())
            ExpectRoundTrip(d, o);
    }
}

TEST(SmilRoundTrip, FileUrlsAsLabelsStayInBothKindsOfScript) {
    // A location that is itself a file URL: a local script writes it as it stands, and so does
    // a remote one, which the reader tells by its rtsp base.
    Doc d;
    d.tree.Clear();
    BuildInitialTree(d.tree);
    d.tree.AppendChild(GetBodyNode(d.tree), {NodeKind::RealMedia, 0, "file:///home/ann/v.rm"});
    d.tree.AppendChild(GetBodyNode(d.tree), {NodeKind::RealMedia, 0, "file:///C:/v.rm"});
    d.doc.SetBaseAddressesRaw("/home/", "host/");
    for (const Options& o : EveryOption())
        ExpectRoundTrip(d, o);
}

TEST(SmilRoundTrip, TenThousandLevelsDeep) {
    Doc d;
    d.tree.Clear();
    BuildInitialTree(d.tree);
    NodeId n = GetBodyNode(d.tree);
    for (int i = 0; i < 10000; ++i)
        n = d.tree.AppendChild(n, {i % 3 == 1 ? NodeKind::Parallel : NodeKind::Sequence, 0,
                                   i % 3 == 1 ? "Parallel Elements" : "Sequence"});
    d.tree.AppendChild(n, {NodeKind::Image, 2000, "deep.gif"});
    d.tree.AppendChild(n, {NodeKind::Sequence, 0, "Sequence"});
    ExpectRoundTrip(d, {3, false, false});
    ExpectRoundTrip(d, {0, true, true});
}

TEST(SmilRoundTrip, ImportReplacesWhatTheDocumentHeld) {
    // A saved, unmodified document with regions and a tree of its own.
    Doc d;
    GenerateRoundTrippable(d, 500, 2);
    d.doc.SetPathName("/home/ann/old.sms");
    d.doc.SetModifiedFlag(false);
    const std::string script =
        Smil("<meta name=\"author\" content=\"Bo\"/><layout><root-layout width=\"10\" "
             "height=\"20\"/><region id=\"r\" width=\"5\"/></layout>",
             "<img src=\"a\" region=\"r\"/>");
    PresentationTree tree;
    ImportedScript s;
    ASSERT_TRUE(ReadSmilScript(script, tree, s).ok);
    ApplyImportedScript(d.doc, tree, s);
    EXPECT_EQ(d.doc.GetPathName(), "");
    EXPECT_EQ(d.doc.GetTitle(), "Untitled");
    EXPECT_TRUE(d.doc.IsModified());
    EXPECT_EQ(BodyShape(d.doc.Tree()), "img'r - a'");
    ASSERT_EQ(d.doc.Regions().GetRegionCount(), 1u);
    EXPECT_EQ(RegionText(d.doc.Regions().At(0)), "r '' 0,0,5,0 z-1 c80000000");
    EXPECT_EQ(d.doc.Player(), (PlayerAttributes{20, 10, kNoColor}));
    EXPECT_EQ(d.doc.LocalBase(), "");
    EXPECT_EQ(d.doc.RemoteBase(), "");
    EXPECT_EQ(d.doc.GetSummaryTitle(), "");
    EXPECT_EQ(d.doc.GetSummaryAuthor(), "Bo");
    EXPECT_EQ(d.doc.GetSummaryComments(), "");
}

// --- Scripts written by hand -----------------------------------------------------------

struct ForeignCase {
    const char* name;
    std::string script;
    std::string body;                // BodyShape of the result
    std::vector<std::string> report; // exactly these lines
};

TEST(SmilImport, ScriptsWrittenByHand) {
    const ForeignCase cases[] = {
        {"attributes in another order, single quotes",
         Smil("<layout><region width='60' id=\"r\" top='10' left='5' height='50'/></layout>",
              "<img dur='5s' region='r' src='a.gif'/>"),
         "img'r - a.gif'=5000",
         {}},
        {"XML declaration, DOCTYPE with a DTD that is not read, comment, CDATA, entities",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE smil PUBLIC \"-//W3C//DTD SMIL 1.0//EN\"\n"
         "  \"http://www.w3.org/TR/REC-smil/SMIL10.dtd\">\n"
         "<smil>\n<!-- written by hand -->\n<body>\n"
         "<video src=\"caf&#233; &amp; &#x42;ar &lt;1&gt;.rm\"/><![CDATA[  ]]>\n"
         "</body>\n</smil>\n",
         "video'café & Bar <1>.rm'",
         {"line 5: the comments before <head> (the date, source and description of a verbose "
          "script) are not imported"}},
        {"internal entities expand",
         "<!DOCTYPE smil [\n<!ENTITY host \"rtsp://media.example.com/\">\n"
         "<!ENTITY clip \"<video src='&host;b.rm'/>\">\n]>\n"
         "<smil><body><audio src=\"&host;a.ra\"/>&clip;</body></smil>",
         "audio'rtsp://media.example.com/a.ra' video'rtsp://media.example.com/b.rm'",
         {}},
        {"every clock form",
         Smil("", "<img src=\"a\" dur=\"5s\"/><img src=\"b\" dur=\"5.5s\"/>"
                  "<img src=\"c\" dur=\"500ms\"/><img src=\"d\" dur=\"2min\"/>"
                  "<img src=\"e\" dur=\"1h\"/><img src=\"f\" dur=\"1:30\"/>"
                  "<img src=\"g\" dur=\"00:01:30.5\"/><text src=\"h\" dur=\" 12 \"/>"
                  "<text src=\"i\" dur=\"0.25min\"/><text src=\"j\" dur=\"10:00:00\"/>"
                  "<video src=\"k\" clip-begin=\"npt=1:30\" clip-end=\"npt=00:02:00.5\"/>"
                  "<audio src=\"l\" clip-begin=\"npt=5s\" clip-end=\"2min\"/>"),
         "img'a'=5000 img'b'=5500 img'c'=500 img'd'=120000 img'e'=3600000 img'f'=90000 "
         "img'g'=90500 text'h'=12000 text'i'=15000 text'j'=36000000 video'k'[90000,120500] "
         "audio'l'[5000,120000]",
         {}},
        {"clock values that cannot be kept",
         Smil("", "<img src=\"a\" dur=\"indefinite\"/>\n"
                  "<video src=\"b\" clip-begin=\"smpte=10:12:33:20\" clip-end=\"1.55s\"/>\n"
                  "<video src=\"c\" clip-begin=\"2h\" clip-end=\"npt=1:60\"/>\n"
                  "<text src=\"d\" dur=\"5000000s\"/>"),
         "img'a' video'b'[0,1500] video'c'[6553500,0] text'd'=4294967294",
         {"line 6: attribute dur=\"indefinite\" left out: not a clock value",
          "line 7: attribute clip-begin=\"smpte=10:12:33:20\" left out: only npt clock values "
          "are read",
          "line 7: attribute clip-end=\"1.55s\" kept as 1.5s",
          "line 8: attribute clip-begin=\"2h\" held at 6553.5s",
          "line 8: attribute clip-end=\"npt=1:60\" left out: not a clock value",
          "line 9: attribute dur=\"5000000s\" held at 4294967.2s"}},
        {"timing of the other kind of clip",
         Smil("", "<img src=\"a\" clip-begin=\"1s\"/><video src=\"b\" dur=\"3s\"/>"),
         "img'a' video'b'",
         {"line 6: attribute clip-begin=\"1s\" left out", "line 6: attribute dur=\"3s\" left out"}},
        {"switch, unknown elements and attributes without a place",
         Smil("", "<switch>\n<video src=\"hi.rm\" system-bitrate=\"56000\"/>\n"
                  "<video src=\"lo.rm\"/>\n</switch>\n"
                  "<excl><img src=\"lost\"/></excl>\n"
                  "<seq id=\"s\" repeat=\"2\"><img src=\"b\" begin=\"5s\" fill=\"freeze\"/></seq>"),
         "video'hi.rm' seq(img'b')",
         {"line 6: <switch> imported as its first child",
          "line 7: attribute system-bitrate=\"56000\" left out",
          "line 10: <excl> in <body> left out", "line 11: attribute id=\"s\" left out",
          "line 11: attribute repeat=\"2\" left out", "line 11: attribute begin=\"5s\" left out",
          "line 11: attribute fill=\"freeze\" left out"}},
        {"the writer's comments give back what it left out",
         Smil("",
              "<par>\n<!-- Warning: Empty Sequence container -->\n"
              "<!-- Warning: Empty Parallel Elements container -->\n"
              "<!-- Warning: Empty Anchor container -->\n"
              "<!-- Error: Hyperlink without reference -->\n\n"
              "   <!-- Warning: Empty Anchor container                 -->\n</par>\n"
              "<img src=\"a\"/>\n<!-- Error: Hyperlink without reference -->\n<img src=\"b\"/>\n"
              "<!-- a note -->"),
         "par(seq() par() a'#'() a'Anchor'()) img'a' img'b'",
         {"line 15: an anchor without reference ended here; the elements it held cannot be told "
          "from the others and stay where they stand",
          "line 17: comment left out"}},
        {"anchors: with and without href, nested, show",
         Smil("", "<a href=\"http://x/\" show=\"replace\"><a href=\"http://y/\"><img src=\"a\"/>"
                  "</a></a>\n<a><img src=\"b\"/></a>\n<a href=\"u\" show=\"new\"></a>"),
         "a'http://x/'(img'a') a'Anchor'(img'b') a'u'()",
         {"line 6: <a href=\"http://y/\"> inside an anchor left out; its children are kept",
          "line 8: attribute show=\"new\" left out"}},
        {"percentages, pixels, colours, fits, z-index",
         Smil("<layout>\n<root-layout width=\"401px\" height=\"300\" background-color=\"Navy\"/>\n"
              "<region id=\"a\" left=\"25%\" top=\"10%\" width=\"50%\" height=\"33.3%\" "
              "fit=\"hidden\" z-index=\"-2\" background-color=\"#F80\"/>\n"
              "<region id=\"b\" left=\"0.5\" top=\"+1\" width=\"12.5%\" height=\"100%\" "
              "fit=\"meet\" "
              "z-index=\"+3\" background-color=\"#a0B0c0\"/>\n"
              "<region id=\"c\" left=\"auto\" width=\"-5\" fit=\"scroll\" z-index=\"x\" "
              "background-color=\"transparent\" title=\"t\"/>\n"
              "<region left=\"1\"/>\n</layout>",
              ""),
         "",
         {"line 6: attribute top=\"+1\" left out: not a number of pixels or a percentage",
          "line 7: attribute left=\"auto\" left out: not a number of pixels or a percentage",
          "line 7: attribute width=\"-5\" left out: not a number of pixels or a percentage",
          "line 7: attribute fit=\"scroll\" left out: not fill, meet or hidden",
          "line 7: attribute z-index=\"x\" left out: not a whole number",
          "line 7: attribute background-color=\"transparent\" left out: not a colour",
          "line 7: attribute title=\"t\" left out", "line 8: <region> without id left out"}},
        {"metas, layout types, text and processing instructions",
         Smil("<meta name=\"generator\" content=\"Other Tool 2.0\"/>\n"
              "<meta name=\"keywords\" content=\"k\"/>\n<meta name=\"title\" content=\"T2\"/>\n"
              "<layout type=\"text/css\">region { }</layout>\n<?php echo 1; ?>",
              "stray text\n<img src=\"a\"/>"),
         "img'a'",
         {"line 4: <meta name=\"keywords\"> left out",
          "line 6: <layout type=\"text/css\"> left out",
          "line 7: processing instruction <?php?> left out",
          "line 10: text \"stray text\" left out"}},
        {"elements of another vocabulary and in the wrong place",
         "<smil xmlns=\"http://www.w3.org/TR/REC-smil\" "
         "xmlns:rn=\"http://features.real.com/2001/SMIL20/Extensions\">\n<head>\n"
         "<region id=\"r\"/>\n</head>\n<body>\n<rn:param name=\"x\"/>\n"
         "<img src=\"a\" rn:mediaOpacity=\"50%\"><anchor href=\"x\"/></img>\n<layout/>\n"
         "</body>\n</smil>\n",
         "img'a'",
         {"line 3: <region> in <head> left out", "line 6: <rn:param> in <body> left out",
          "line 7: attribute rn:mediaOpacity=\"50%\" left out",
          "line 7: <anchor> in <img> left out", "line 8: <layout> in <body> left out"}},
        {"a start tag over several lines is reported at its first line",
         Smil("", "<img src=\"a\"\n     begin=\"1s\"\n     region=\"r\"/>"),
         "img'r - a'",
         {"line 6: attribute begin=\"1s\" left out"}},
        {"a label separator in src or region",
         Smil("", "<img src=\"a - b.gif\"/><img src=\"c.gif\" region=\"x - y\"/>"),
         "img'a - b.gif' img'x - y - c.gif'",
         {"line 6: src=\"a - b.gif\" holds \" - \": the clip reads its front as the region",
          "line 6: region=\"x - y\" holds \" - \": the clip reads its rest as part of the "
          "location"}},
        {"no head, no body", "<smil/>", "", {}},
        {"an empty switch and a second body",
         "<smil><body><switch/></body>\n<body><img src=\"a\"/></body></smil>",
         "img'a'",
         {"line 1: <switch> without children left out",
          "line 2: second <body> imported after the first"}},
    };
    for (const ForeignCase& c : cases) {
        SCOPED_TRACE(c.name);
        PresentationTree tree;
        ImportedScript script;
        const SmilReadResult r = ReadSmilScript(c.script, tree, script);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(BodyShape(tree), c.body);
        EXPECT_EQ(r.report, c.report);
    }
}

TEST(SmilImport, LayoutValuesAndHeaderTexts) {
    const std::string text =
        Smil("<meta name=\"base\" content=\"file:///C:/media/\"/>\n"
             "<meta name=\"base\" content=\"rtsp://other/\"/>\n"
             "<meta name=\"title\" content=\" Title &amp; more \"/>\n"
             "<meta name=\"subject\" content=\"S\"/>\n<meta name=\"author\" content=\"A\"/>\n"
             "<layout>\n<root-layout width=\"401px\" height=\"300\" background-color=\"Navy\"/>\n"
             "<region id=\"a\" left=\"25%\" top=\"10%\" width=\"50%\" height=\"33.3%\" "
             "fit=\"hidden\" z-index=\"-2\" background-color=\"#F80\"/>\n"
             "<region id=\"b\" left=\"0.5\" width=\"12.5%\" height=\"100%\" fit=\"meet\" "
             "z-index=\"+3\" background-color=\"#a0B0c0\"/>\n</layout>",
             "<video src=\"file:///D:/clips/x.rm\"/><video src=\"file:///srv/y.rm\"/>"
             "<video src=\"file://host/share/z.rm\"/><video src=\"rel/w.rm\"/>");
    PresentationTree tree;
    ImportedScript s;
    const SmilReadResult r = ReadSmilScript(text, tree, s);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.report, std::vector<std::string>{"line 4: second <meta name=\"base\"> left out"});
    EXPECT_EQ(s.localBase, "C:/media/");
    EXPECT_EQ(s.remoteBase, "");
    EXPECT_EQ(s.title, " Title & more ");
    EXPECT_EQ(s.subject, "S");
    EXPECT_EQ(s.author, "A");
    EXPECT_EQ(s.player, (PlayerAttributes{300, 401, 0x00800000u}));
    ASSERT_EQ(s.regions.size(), 2u);
    // 33.3% of 300 is 99.9, 0.5 px rounds up, 12.5% of 401 is 50.125.
    EXPECT_EQ(RegionText(s.regions[0]), "a '' 100,30,201,100 z-2 c000088FF");
    EXPECT_EQ(RegionText(s.regions[1]), "b 'meet' 1,0,50,300 z3 c00C0B0A0");
    EXPECT_EQ(BodyShape(tree), "video'D:/clips/x.rm' video'/srv/y.rm' video'host/share/z.rm' "
                               "video'rel/w.rm'");
    // Region nodes follow the Root Layout, named with their fit.
    const NodeId header = GetHeaderNode(tree);
    ASSERT_EQ(tree.ChildCount(header), 3u);
    EXPECT_EQ(tree.Label(tree.Child(header, 1)), "a");
    EXPECT_EQ(tree.Label(tree.Child(header, 2)), "b : meet");
}

TEST(SmilImport, BaseAddressForms) {
    const std::pair<const char*, std::pair<const char*, const char*>> cases[] = {
        {"file:///C:/media/", {"C:/media/", ""}},
        {"FILE:///home/ann/", {"/home/ann/", ""}},
        {"file:///media/", {"/media/", ""}},
        {"rtsp://host/show/", {"", "host/show/"}},
        {"RTSP://host/", {"", "host/"}},
        {"http://www.example.com/media/", {"http://www.example.com/media/", ""}},
        {"", {"", ""}},
    };
    for (const auto& [content, want] : cases) {
        SCOPED_TRACE(content);
        PresentationTree tree;
        ImportedScript s;
        const auto r =
            ReadSmilScript(Smil(std::string("<meta name=\"base\" content=\"") + content + "\"/>",
                                "<video src=\"file:///x/y.rm\"/>"),
                           tree, s);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(s.localBase, want.first);
        EXPECT_EQ(s.remoteBase, want.second);
        // A remote script writes file URLs only where the label holds one.
        EXPECT_EQ(BodyShape(tree), *want.second ? "video'file:///x/y.rm'" : "video'/x/y.rm'");
    }
}

TEST(SmilImport, ClockValues) {
    const std::pair<const char*, std::optional<uint64_t>> cases[] = {
        {"5s", 5000},
        {"5.5s", 5500},
        {"500ms", 500},
        {"1.5ms", 1},
        {"2min", 120000},
        {"1h", 3600000},
        {"1.5h", 5400000},
        {"12", 12000},
        {"0.0005", 0},
        {" 7s ", 7000},
        {"1:30", 90000},
        {"01:30.25", 90250},
        {"00:01:30.5", 90500},
        {"100:00:00", 360000000},
        {"99999999999999999999h", UINT64_MAX},
        {"", std::nullopt},
        {"s", std::nullopt},
        {"5 s", std::nullopt},
        {"-5s", std::nullopt},
        {"5.s", std::nullopt},
        {".5s", std::nullopt},
        {"5sec", std::nullopt},
        {"1:60", std::nullopt},
        {"1:5", std::nullopt},
        {"60:00", std::nullopt},
        {"123:00", std::nullopt},
        {"1:00:60", std::nullopt},
        {":01:30", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"1.5:00", std::nullopt},
        {"00:30s", std::nullopt},
        {"indefinite", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseClockValue(text), want);
    }
}

TEST(SmilImport, ColourValues) {
    const std::pair<const char*, std::optional<ColorValue>> cases[] = {
        {"#123456", 0x00563412u}, {"#abcdef", 0x00EFCDABu},     {"#F80", 0x000088FFu},
        {"black", 0x00000000u},   {"WHITE", 0x00FFFFFFu},       {"Fuchsia", 0x00FF00FFu},
        {"teal", 0x00808000u},    {"silver", 0x00C0C0C0u},      {" lime ", 0x0000FF00u},
        {"#12345", std::nullopt}, {"#GGGGGG", std::nullopt},    {"123456", std::nullopt},
        {"orange", std::nullopt}, {"rgb(1,2,3)", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseColorValue(text), want);
    }
}

// --- Scripts that are not presentations, and hostile ones -------------------------------

TEST(SmilImport, RefusalsAreOneLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "not well-formed XML: line 1: the script is empty"},
        {" \r\n\t", "not well-formed XML: line 1: the script is empty"},
        {"<smil><body><seq></par></body></smil>", "not well-formed XML: line 1: "},
        {"<smil>\n<body>\n<img src=\"a\" src=\"b\"/>\n</body></smil>",
         "not well-formed XML: line 3: "},
        {"<smil><body>&nbsp;</body></smil>", "not well-formed XML: line 1: Entity 'nbsp'"},
        {"<smil></smil><smil/>", "not well-formed XML: line 1: "},
        {"\xff\xfe<\x00s\x00", "not well-formed XML: "},
        {"<smil><body><img src=\"\xc3\x28\"/></body></smil>", "not well-formed XML: line 1: "},
        {"<html><body/></html>", "not a SMIL script: the root element is <html>, not <smil>"},
        {"<x:smil xmlns:x=\"u\"/>", "not a SMIL script: the root element is <x:smil>, not <smil>"},
    };
    for (const auto& [text, want] : cases) {
        SCOPED_TRACE(text);
        PresentationTree tree;
        ImportedScript s;
        const SmilReadResult r = ReadSmilScript(text, tree, s);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error.substr(0, want.size()), want) << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    }
}

TEST(SmilImport, EntityExpansionIsBounded) {
    // Ten levels of ten references: ten thousand million bytes if expanded.
    std::string dtd = "<!ENTITY e0 \"0123456789\">\n";
    for (int i = 1; i <= 10; ++i) {
        dtd += "<!ENTITY e" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            dtd += "&e" + std::to_string(i - 1) + ";";
        dtd += "\">\n";
    }
    for (const char* use : {"<img src=\"&e10;\"/>", "&e10;"}) {
        SCOPED_TRACE(use);
        PresentationTree tree;
        ImportedScript s;
        const SmilReadResult r = ReadSmilScript(
            "<!DOCTYPE smil [\n" + dtd + "]>\n<smil><body>" + use + "</body></smil>", tree, s);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("entity references loop or expand beyond"), std::string::npos)
            << r.error;
    }
}

TEST(SmilImport, NothingOutsideTheFileIsRead) {
    TempDir dir;
    const std::string secret = dir / "secret.txt";
    testing::WriteFileBytes(secret, "SECRET-CONTENT");
    const std::string scripts[] = {
        "<!DOCTYPE smil [<!ENTITY x SYSTEM \"file://" + secret +
            "\">]><smil><body><img src=\"a\"/>&x;</body></smil>",
        "<!DOCTYPE smil SYSTEM \"file://" + secret + "\" [<!ENTITY x SYSTEM \"file://" + secret +
            "\">]><smil><body>&x;<img src=\"a\"/></body></smil>",
        "<!DOCTYPE smil [<!ENTITY % p SYSTEM \"file://" + secret +
            "\"> %p;]><smil><body><img src=\"a\"/></body></smil>",
        "<!DOCTYPE smil SYSTEM \"file://" + secret +
            "\"><smil><body><img src=\"a\"/></body></smil>",
        "<!DOCTYPE smil SYSTEM \"http://127.0.0.1:9/x.dtd\"><smil><body/></smil>",
    };
    for (const std::string& text : scripts) {
        SCOPED_TRACE(text);
        PresentationTree tree;
        ImportedScript s;
        const SmilReadResult r = ReadSmilScript(text, tree, s);
        std::string all = r.error;
        for (const std::string& line : r.report)
            all += line;
        if (r.ok)
            all += BodyShape(tree);
        EXPECT_EQ(all.find("SECRET"), std::string::npos) << all;
    }
    // The reference to an external entity in content is left out with a line that says so.
    PresentationTree tree;
    ImportedScript s;
    const SmilReadResult r = ReadSmilScript(scripts[1], tree, s);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(BodyShape(tree), "img'a'");
    EXPECT_EQ(r.report, (std::vector<std::string>{
                            "line 1: external entity \"x\" is not read",
                            "line 1: entity &x; left out: it is not declared in the file"}));
}

TEST(SmilImport, HundredThousandLevelsOfNesting) {
    constexpr int kDepth = 100000;
    struct Shape {
        const char* open;
        const char* close;
        uint32_t depthBelowBody; // of the clip at the bottom
        size_t reportLines;
    };
    const Shape shapes[] = {
        {"<seq>", "</seq>", kDepth + 1, 0},
        {"<par>", "</par>", kDepth + 1, 0},
        // Anchors do not nest: every inner one gives its children to the outermost.
        {"<a href=\"x\">", "</a>", 2, kDepth - 1},
        // A switch is read as its first child, whatever depth it lies at.
        {"<switch>", "</switch>", 1, kDepth},
        {"<excl>", "</excl>", 0, 1},
    };
    for (const Shape& sh : shapes) {
        SCOPED_TRACE(sh.open);
        std::string text = "<smil><body>";
        text.reserve(static_cast<size_t>(kDepth) * 24);
        for (int i = 0; i < kDepth; ++i)
            text += sh.open;
        text += "<img src=\"bottom.gif\"/>";
        for (int i = 0; i < kDepth; ++i)
            text += sh.close;
        text += "</body></smil>";
        PresentationTree tree;
        ImportedScript s;
        const SmilReadResult r = ReadSmilScript(text, tree, s);
        ASSERT_TRUE(r.ok) << r.error;
        uint32_t depth = 0;
        const NodeId body = GetBodyNode(tree);
        tree.ForEachInSubtree(body, [&](NodeId n, uint32_t d) {
            if (tree.Kind(n) == NodeKind::Image)
                depth = d;
        });
        EXPECT_EQ(depth, sh.depthBelowBody);
        EXPECT_EQ(r.report.size(),
                  std::min<size_t>(sh.reportLines, 10000) + (sh.reportLines > 10000 ? 1 : 0));
    }
}

TEST(SmilImport, ALongReportEndsWithTheCountOfWhatItLeavesUnlisted) {
    std::string body;
    for (int i = 0; i < 10005; ++i)
        body += "<img src=\"a\" id=\"i\"/>\n";
    PresentationTree tree;
    ImportedScript s;
    const SmilReadResult r = ReadSmilScript(Smil("", body), tree, s);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.report.size(), 10001u);
    EXPECT_EQ(r.report[9999], "line 10005: attribute id=\"i\" left out");
    EXPECT_EQ(r.report.back(), "... and 5 more lines like these");
    EXPECT_EQ(tree.ChildCount(GetBodyNode(tree)), 10005u);
}

// A file of 100 MB, written piece by piece, of one of several shapes.
void WriteHugeFile(const std::string& path, const std::string& head, const std::string& unit,
                   const std::string& tail) {
    constexpr size_t kSize = 100u * 1024 * 1024;
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(head.data(), 1, head.size(), f);
    std::string block;
    while (block.size() < 1024 * 1024)
        block += unit;
    for (size_t written = head.size(); written < kSize; written += block.size())
        std::fwrite(block.data(), 1, block.size(), f);
    std::fwrite(tail.data(), 1, tail.size(), f);
    ASSERT_EQ(std::fclose(f), 0);
}

TEST(SmilImport, HundredMegabyteFiles) {
    TempDir dir;
    const std::string path = dir / "huge.smi";
    struct Case {
        const char* name;
        std::string head, unit, tail;
        bool ok;
        std::string expect; // the error's start, or the report's first line
    };
    const Case cases[] = {
        {"one attribute value", "<smil><body><img src=\"", "abcdefghij", "\"/></body></smil>",
         false, "not well-formed XML: line 1: "},
        {"one comment", "<smil><body><!--", "abcdefghij", "--></body></smil>", false,
         "not well-formed XML: line 1: "},
        {"one run of text", "<smil><body>", "abcdefghij", "</body></smil>", true,
         "line 1: text \"abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghij...\" "
         "left out"},
        {"blanks", "<smil><body>", "          \n", "<img src=\"a\"/></body></smil>", true, ""},
        {"comments", "<smil><body>",
         "<!-- a comment of a hundred bytes or so, which has no place in the presentation -->",
         "</body></smil>", true, "line 1: comment left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteHugeFile(path, c.head, c.unit, c.tail);
        PresentationTree tree;
        ImportedScript s;
        const SmilReadResult r = ReadSmilScriptFile(path, tree, s);
        EXPECT_EQ(r.ok, c.ok) << r.error;
        if (c.ok) {
            EXPECT_EQ(r.report.empty() ? "" : r.report.front(), c.expect);
        } else {
            EXPECT_EQ(r.error.substr(0, c.expect.size()), c.expect) << r.error;
        }
        EXPECT_EQ(r.error.find('\n'), std::string::npos);
    }
}

TEST(SmilImport, FileThatCannotBeRead) {
    TempDir dir;
    PresentationTree tree;
    ImportedScript s;
    SmilReadResult r = ReadSmilScriptFile(dir / "missing.smi", tree, s);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "cannot read the file: No such file or directory");
    r = ReadSmilScriptFile(dir.path().string(), tree, s);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "cannot read the file: Is a directory");
}

TEST(SmilImport, FileReadInPiecesGivesWhatTheTextGives) {
    // Pieces of the file end inside elements, comments and multi-byte characters.
    Doc d;
    GenerateRoundTrippable(d, 20000, 5);
    const std::string script = ToTextMode(Publish(d, {3, true, false}));
    ASSERT_GT(script.size(), 1024u * 1024u);
    TempDir dir;
    testing::WriteFileBytes(dir / "show.smi", script);
    PresentationTree a, b;
    ImportedScript sa, sb;
    const SmilReadResult ra = ReadSmilScript(script, a, sa);
    const SmilReadResult rb = ReadSmilScriptFile(dir / "show.smi", b, sb);
    ASSERT_TRUE(ra.ok && rb.ok) << ra.error << rb.error;
    EXPECT_EQ(BodyShape(a), BodyShape(b));
    EXPECT_EQ(ra.report, rb.report);
}

} // namespace
} // namespace kelvane
