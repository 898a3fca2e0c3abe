/*
 * Runs a SMIL script writer over small hand-built presentation trees and compares the text it
 * gives, byte for byte where it can, with expected scripts. A tree and the writer's inputs are
 * filled first, then a writer is built over them, and its error and warning counts are read after
 * the script is written. A fixture pins time zone and clock, because verbose scripts begin with a
 * date. Later tests go below the whole script to single elements, comment lines and description
 * pieces, then to string helpers, and finally to very deep, very wide and multi-part output, where
 * a simpler way of composing the text serves as the reference.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "base/clock.h"
#include "model/labels.h"
#include "model/tree_ops.h"
#include "script/smil_writer.h"
#include "xml_check.h"

namespace kelvane {
namespace {

using testing::IsWellFormedXml;

// 2001-09-09 01:46:40 UTC; the C locale writes it "Sun Sep  9 01:46:40 2001".
constexpr int64_t kPinnedNow = 1000000000;

// A presentation under construction: the initial tree plus helpers to hang nodes on it.
struct Presentation {
    // The writers in these tests are built over this tree and the inputs below and read them when
    // called, so a Presentation has to outlive a writer made from it.
    PresentationTree tree;
    NodeId body = kNoNode;
    ScriptInputs in;

    // The initial tree must exist before the body is looked up; until then body holds kNoNode and
    // Add has no parent to hang nodes on.
    Presentation() {
        BuildInitialTree(tree);
        body = GetBodyNode(tree);
    }
    // A clip's label is "region - location", or a bare location for a clip without region. The
    // meaning of data follows the kind: milliseconds for Image and Text, packed clip times in
    // tenths of a second for the kinds that play, such as RealPix and Flash.
    NodeId Add(NodeId parent, NodeKind kind, std::string label, uint32_t data = 0) {
        return tree.AppendChild(parent, {kind, data, std::move(label)});
    }
};

// Shared set-up for the tests that write scripts or parts of them. The tests of the plain string
// helpers further down need no clock and do without it.
class SmilWriterTest : public ::testing::Test {
  protected:
    // The C library rereads TZ at tzset, so the call has to follow setenv; otherwise the date line
    // could come out in the machine's local time and the verbose texts would not match.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        clock::SetNowForTesting(kPinnedNow);
    }
    // Takes the pinned time away again, so that it does not reach tests that run later in the same
    // process.
    void TearDown() override { clock::SetNowForTesting(std::nullopt); }

    // Writes the whole script and checks that it parses as XML.
    std::string Write(const Presentation& p, std::string_view target, bool remote) {
        // A new writer for each call, so the counts stored below belong to this script alone. The
        // XML check is an EXPECT because a fatal ASSERT cannot be used in a function that returns
        // a value.
        SmilWriter w(p.tree, p.in);
        std::string out;
        w.WriteSmilScript(out, target, remote);
        errors = w.ErrorCount();
        warnings = w.WarningCount();
        EXPECT_TRUE(IsWellFormedXml(out));
        return out;
    }
    // Both start at -1, a count no script can have, so a test that reads them before calling Write
    // fails instead of passing by chance against 0.
    int errors = -1;
    int warnings = -1;
};

// Every media kind, both region forms, an anchor with a reference, an empty Sequence, an
// anchor without reference with children and one without, clip times and durations.
void FillEveryKind(Presentation& p) {
    // Height comes before width: 240, 320 is written as width="320" height="240". The colour holds
    // red in its lowest byte, so 0x00FF8000 gives 00, 80, FF and is written "#0080FF".
    p.in.player = {240, 320, 0x00FF8000u};
    // The numbers are left, top, width and height. An empty fit and a z-index of -1 leave their
    // attributes out, as in "main", while a z-index of 0 is a real value and is written, as in
    // "side". The colour of "side" does not appear in its element.
    p.in.regions = {CSmilRegion("main", "", 0, 0, 320, 200, kNoColor, -1),
                    CSmilRegion("side", "meet", 10, 20, 100, 50, 0x00FF00u, 0)};
    // With both a path and a title set, the Source comment shows the path; the title is used in
    // the test of a document without a path.
    p.in.documentPath = R"(C:\Shows\demo.sms)";
    p.in.documentTitle = "demo.sms";
    p.in.localBase = R"(C:\media\)";
    p.in.remoteBase = "stream.example.com/media/";
    p.in.title = "Demo";
    p.in.subject = "Testing";
    p.in.author = "Ann";
    // The leading blanks and line ends are dropped. What remains is 34 characters, short enough to
    // be split at its CR LF into two comment lines.
    p.in.comments = "  \t\r\nA short description.\r\nSecond line.";

    NodeId seq = p.Add(p.body, NodeKind::Sequence, "Sequence");
    p.Add(seq, NodeKind::RealText, "main - intro.rt");
    // The high 16 bits hold the clip's end and the low 16 bits its begin, in tenths of a second:
    // 53 gives clip-end="5.3s" and 15 gives clip-begin="1.5s".
    p.Add(seq, NodeKind::RealPix, R"(main - slides\show.rp)", (53u << 16) | 15u);
    p.Add(seq, NodeKind::RealMedia, R"(D:\clips\intro.rm)");
    NodeId par = p.Add(seq, NodeKind::Parallel, "Parallel Elements");
    p.Add(par, NodeKind::RealAudio, R"(side - sound\a.ra)");
    // A container without children writes no element, just a warning comment in its place. This is
    // the first of the two warnings expected.
    p.Add(par, NodeKind::Sequence, "Sequence");
    // The low half is 20, so the clip begins at 2.0s; the high half is 0, which means no end, and
    // clip-end is left out.
    p.Add(par, NodeKind::Flash, "side - anim.swf", 20u);
    NodeId link = p.Add(seq, NodeKind::Anchor, "http://example.com/?a=1&b=2");
    // 950 milliseconds are cut to tenths, not rounded, and give dur="0.9s".
    p.Add(link, NodeKind::Image, R"(main - pics\p.gif)", 950);
    // A duration below a tenth of a second is still written, as dur="0.0s"; it is the stored value
    // 0 that leaves the attribute out.
    p.Add(link, NodeKind::Text, "main - notes.txt", 50);
    // The label "Anchor" counts as having no reference. No <a> is written; the children appear at
    // the anchor's own level and the error comment follows them, so it stands after the inner
    // </seq> in the expected text.
    NodeId broken = p.Add(seq, NodeKind::Anchor, "Anchor");
    p.Add(broken, NodeKind::Image, "main - x.jpg", 0);
    NodeId inner = p.Add(broken, NodeKind::Sequence, "Sequence");
    // For a duration, 0xFFFFFFFF means none, just as 0 does, so no dur attribute is written.
    p.Add(inner, NodeKind::Text, "y.txt", 0xFFFFFFFFu);
    // Neither reference nor children: this node gives both an error and a warning, in that order
    // and with no blank line between them. With the anchor and the empty Sequence above, the
    // totals become two and two.
    p.Add(seq, NodeKind::Anchor, "Anchor");
    p.Add(seq, NodeKind::Image, "main - after.gif", 1000);
}

TEST_F(SmilWriterTest, VerboseLocalScriptWithEveryKind) {
    Presentation p;
    FillEveryKind(p);
    // Comment text is filled with blanks so that these lines end at column 81 whatever their
    // level; a deeper comment has less fill. A blank line stands before a warning or error comment
    // unless it follows another directly, as the last pair shows.
    const std::string expected = R"(<smil>

   <!-- Sun Sep  9 01:46:40 2001 - Generated SMIL script                      -->

   <!-- Source:                                                               -->
   <!-- C:\Shows\demo.sms                                                     -->

   <!-- Document description:                                                 -->
   <!-- A short description.                                                  -->
   <!-- Second line.                                                          -->

   <head>
      <meta name="generator" content="Kelvane"/>
      <meta name="base" content="file:///C:/media/"/>

      <meta name="title" content="Demo"/>
      <meta name="subject" content="Testing"/>
      <meta name="author" content="Ann"/>

      <layout>
         <root-layout background-color="#0080FF" width="320" height="240"/>
         <region id="main" left="0" top="0" width="320" height="200"/>
         <region id="side" left="10" top="20" width="100" height="50" fit="meet" z-index="0"/>
      </layout>
   </head>

   <body>
      <seq>
         <textstream src="intro.rt" region="main"/>
         <ref src="slides/show.rp" region="main" clip-begin="1.5s" clip-end="5.3s"/>
         <video src="file:///D:/clips/intro.rm"/>
         <par>
            <audio src="sound/a.ra" region="side"/>

            <!-- Warning: Empty Sequence container                            -->
            <animation src="anim.swf" region="side" clip-begin="2.0s"/>
         </par>
         <a href="http://example.com/?a=1&amp;b=2">
            <img src="pics/p.gif" region="main" dur="0.9s"/>
            <text src="notes.txt" region="main" dur="0.0s"/>
         </a>
         <img src="x.jpg" region="main"/>
         <seq>
            <text src="y.txt"/>
         </seq>

         <!-- Error: Hyperlink without reference                              -->

         <!-- Error: Hyperlink without reference                              -->
         <!-- Warning: Empty Anchor container                                 -->
         <img src="after.gif" region="main" dur="1.0s"/>
      </seq>
   </body>

   <!-- Script:                                                               -->
   <!-- D:\Out\demo.smi                                                       -->
   <!-- 2 error(s), 2 warning(s)                                              -->

</smil>
)";
    EXPECT_EQ(Write(p, R"(D:\Out\demo.smi)", false), expected);
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(warnings, 2);
}

TEST_F(SmilWriterTest, QuietRemoteScriptWithoutIndentation) {
    Presentation p;
    FillEveryKind(p);
    p.in.indent = 0;
    p.in.verbose = false;
    const std::string expected = R"(<smil>

<head>
<meta name="generator" content="Kelvane"/>
<meta name="base" content="rtsp://stream.example.com/media/"/>

<meta name="title" content="Demo"/>
<meta name="subject" content="Testing"/>
<meta name="author" content="Ann"/>

<layout>
<root-layout background-color="#0080FF" width="320" height="240"/>
<region id="main" left="0" top="0" width="320" height="200"/>
<region id="side" left="10" top="20" width="100" height="50" fit="meet" z-index="0"/>
</layout>
</head>

<body>
<seq>
<textstream src="intro.rt" region="main"/>
<ref src="slides/show.rp" region="main" clip-begin="1.5s" clip-end="5.3s"/>
<video src="D:/clips/intro.rm"/>
<par>
<audio src="sound/a.ra" region="side"/>

<!-- Warning: Empty Sequence container                                        -->
<animation src="anim.swf" region="side" clip-begin="2.0s"/>
</par>
<a href="http://example.com/?a=1&amp;b=2">
<img src="pics/p.gif" region="main" dur="0.9s"/>
<text src="notes.txt" region="main" dur="0.0s"/>
</a>
<img src="x.jpg" region="main"/>
<seq>
<text src="y.txt"/>
</seq>

<!-- Error: Hyperlink without reference                                       -->

<!-- Error: Hyperlink without reference                                       -->
<!-- Warning: Empty Anchor container                                          -->
<img src="after.gif" region="main" dur="1.0s"/>
</seq>
</body>

</smil>
)";
    EXPECT_EQ(Write(p, "demo.smi", true), expected);
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(warnings, 2);
}

// With nothing to warn of, a quiet script has no comment at all. No base, title, subject or author
// is set, so the generator is the one meta element left.
TEST_F(SmilWriterTest, QuietScriptHoldsNoComment) {
    Presentation p;
    p.in.verbose = false;
    p.in.player = {240, 320, 0};
    p.in.regions = {CSmilRegion("main", "", 0, 0, 320, 240, kNoColor, -1)};
    p.in.comments = "Not written when quiet";
    NodeId seq = p.Add(p.body, NodeKind::Sequence, "Sequence");
    p.Add(seq, NodeKind::RealMedia, R"(main - media\intro.rm)");
    const std::string expected = R"(<smil>

   <head>
      <meta name="generator" content="Kelvane"/>

      <layout>
         <root-layout background-color="#000000" width="320" height="240"/>
         <region id="main" left="0" top="0" width="320" height="240"/>
      </layout>
   </head>

   <body>
      <seq>
         <video src="media/intro.rm" region="main"/>
      </seq>
   </body>

</smil>
)";
    EXPECT_EQ(Write(p, "x.smi", false), expected);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(warnings, 0);
}

// Indent 30 caps every level from 3 on at 72 blanks and leaves comments there unfilled;
// POSIX paths, escaped values, hyphens kept apart in comments, a long target and a
// description cut into pieces from its unchanged text.
TEST_F(SmilWriterTest, VerboseIndent30WithPosixPathsEscapingAndLongTexts) {
    Presentation p;
    // Levels 1 and 2 begin at 30 and 60 blanks; level 3 would need 90 and gets 72, as do the
    // levels below it, so parent and child stand in the same column there.
    p.in.indent = 30;
    // A player without a colour is written with a black background, "#000000".
    p.in.player = {480, 640, kNoColor};
    // Region names need escaping in two places that must agree: the id in the layout and the
    // region attribute of the clips that use it.
    p.in.regions = {CSmilRegion("a&b", "fill", 1, 2, 3, 4, kNoColor, 5),
                    CSmilRegion("q\"r", "", 0, 0, 640, 480, kNoColor, -1)};
    p.in.documentPath = "/home/ann/shows/my--show.sms";
    p.in.localBase = "/home/ann/media/";
    p.in.title = "Tom & Jerry <live>";
    p.in.author = "Ann \"A\" O'Neil";
    // After the leading line end and blank are dropped, the text is far above 66 characters and is
    // cut into pieces of 52, 62 and 52. The first ends at the blank at position 52. The second has
    // no blank from position 52 on, so it takes 62 characters, both CR LF pairs included, and ends
    // with 18 of the 70 z's.
    p.in.comments =
        "\n The show opens with a long introduction that runs on and on, then a---break.\r\n"
        "Second paragraph.\r\n" +
        std::string(70, 'z');

    NodeId par = p.Add(p.body, NodeKind::Parallel, "Parallel Elements");
    NodeId seq = p.Add(par, NodeKind::Sequence, "Sequence");
    p.Add(seq, NodeKind::Image, "a&b - x<1>.gif", 2500);
    p.Add(seq, NodeKind::RealMedia, "/srv/clips/a.rm");
    p.Add(seq, NodeKind::RealAudio, "rtsp://live.example.com/feed.ra");
    // The warning for this empty container comes out at the level its element would have had, here
    // already at the cap of 72 blanks.
    p.Add(seq, NodeKind::Parallel, "Parallel Elements");
    NodeId link = p.Add(par, NodeKind::Anchor, "http://x.example/?q=\"a\"&r=<b>");
    // No region called "notes" is in the layout; the clip's region attribute is written from its
    // label all the same.
    p.Add(link, NodeKind::Text, "notes - n.txt");
    // A drive path among POSIX ones: the form of each location decides its prefix, so both kinds
    // can occur in one script.
    p.Add(p.body, NodeKind::Text, R"(C:\Users\Ann\Notes\ok.txt)");

    std::string expected = R"(<smil>

                              <!-- Sun Sep  9 01:46:40 2001 - Generated SMIL script -->

                              <!-- Source:                                    -->
                              <!-- /home/ann/shows/my- -show.sms              -->

                              <!-- Document description:                      -->
                              <!-- The show opens with a long introduction that runs on -->
                              <!-- and on, then a- - -break.<CRLF>Second paragraph.<CRLF>zzzzzzzzzzzzzzzzzz -->
                              <!-- zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz -->

                              <head>
                                                            <meta name="generator" content="Kelvane"/>
                                                            <meta name="base" content="file:///home/ann/media/"/>

                                                            <meta name="title" content="Tom &amp; Jerry &lt;live&gt;"/>
                                                            <meta name="author" content="Ann &quot;A&quot; O'Neil"/>

                                                            <layout>
                                                                        <root-layout background-color="#000000" width="640" height="480"/>
                                                                        <region id="a&amp;b" left="1" top="2" width="3" height="4" fit="fill" z-index="5"/>
                                                                        <region id="q&quot;r" left="0" top="0" width="640" height="480"/>
                                                            </layout>
                              </head>

                              <body>
                                                            <par>
                                                                        <seq>
                                                                        <img src="x&lt;1&gt;.gif" region="a&amp;b" dur="2.5s"/>
                                                                        <video src="file:///srv/clips/a.rm"/>
                                                                        <audio src="rtsp://live.example.com/feed.ra"/>

                                                                        <!-- Warning: Empty Parallel Elements container -->
                                                                        </seq>
                                                                        <a href="http://x.example/?q=&quot;a&quot;&amp;r=&lt;b&gt;">
                                                                        <text src="n.txt" region="notes"/>
                                                                        </a>
                                                            </par>
                                                            <text src="file:///C:/Users/Ann/Notes/ok.txt"/>
                              </body>

                              <!-- Script:                                    -->
                              <!-- /home/ann/published/very-long-folder-name/another- - -level/and-more -->
                              <!-- 0 error(s), 1 warning(s)                   -->

</smil>
)";
    // The marker <CRLF> stands for the CR LF pairs that the writer copies from the description
    // unchanged, since a carriage return cannot be relied on inside a raw string literal. 6 is the
    // marker's length. The loop ends because the replacement holds no marker.
    for (size_t at; (at = expected.find("<CRLF>")) != std::string::npos;)
        expected.replace(at, 6, "\r\n");
    // The target is longer than a comment line keeps. With the hyphens spaced, the 68th character
    // is the last one of "and-more", so the rest of the path is missing from the Script comment.
    EXPECT_EQ(Write(p,
                    "/home/ann/published/very-long-folder-name/another---level/"
                    "and-more-folders/final-script.smi",
                    false),
              expected);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(warnings, 1);
}

// A document never saved shows its title in quotes; blank summary comments write no
// description; no base and no metas; a Body without children writes no body element.
TEST_F(SmilWriterTest, VerboseNeverSavedDocumentWithEmptyBody) {
    // No path is set, which is what makes the Source comment fall back to the title.
    Presentation p;
    p.in.documentTitle = "untitled";
    p.in.comments = " \t\r\n  ";
    // The script is local, so this value must not show; with localBase empty there is no base
    // element either.
    p.in.remoteBase = "ignored.example.com/";
    const std::string expected = R"(<smil>

   <!-- Sun Sep  9 01:46:40 2001 - Generated SMIL script                      -->

   <!-- Source:                                                               -->
   <!-- 'untitled'                                                            -->

   <head>
      <meta name="generator" content="Kelvane"/>

      <layout>
         <root-layout background-color="#000000" width="0" height="0"/>
      </layout>
   </head>


   <!-- Script:                                                               -->
   <!-- out.smi                                                               -->
   <!-- 0 error(s), 0 warning(s)                                              -->

</smil>
)";
    EXPECT_EQ(Write(p, "out.smi", false), expected);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(warnings, 0);
}

// An anchor without reference writes its children at its own level, also when it holds
// another such anchor, and its later siblings stay at that level.
TEST_F(SmilWriterTest, NestedAnchorsWithoutReferenceKeepTheirLevel) {
    // The inner anchor is finished first: deep.gif, then its error, then b.gif and the outer
    // error. Both anchors have children, so there is no warning.
    Presentation p;
    p.in.indent = 1;
    p.in.verbose = false;
    NodeId outer = p.Add(p.body, NodeKind::Anchor, "Anchor");
    NodeId inner = p.Add(outer, NodeKind::Anchor, "Anchor");
    p.Add(inner, NodeKind::Image, "deep.gif");
    p.Add(outer, NodeKind::Image, "b.gif");
    p.Add(p.body, NodeKind::Image, "c.gif");
    const std::string expected = R"(<smil>

 <head>
  <meta name="generator" content="Kelvane"/>

  <layout>
   <root-layout background-color="#000000" width="0" height="0"/>
  </layout>
 </head>

 <body>
  <img src="deep.gif"/>

  <!-- Error: Hyperlink without reference                                     -->
  <img src="b.gif"/>

  <!-- Error: Hyperlink without reference                                     -->
  <img src="c.gif"/>
 </body>

</smil>
)";
    EXPECT_EQ(Write(p, "t.smi", false), expected);
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(warnings, 0);
}

// Only the Body's subtree is written, and inside it nodes of kinds without an element
// write nothing, nor anything below them.
TEST_F(SmilWriterTest, WritesOnlyElementsOfTheBodySubtree) {
    Presentation p;
    p.in.indent = 2;
    p.in.verbose = false;
    // Puts a clip below the header's first child, outside the Body. A writer that walked the whole
    // tree would let dropped.gif through.
    NodeId rootLayout = p.tree.FirstChild(GetHeaderNode(p.tree));
    p.Add(rootLayout, NodeKind::Image, "main - dropped.gif");
    NodeId seq = p.Add(p.body, NodeKind::Sequence, "Sequence");
    p.Add(seq, NodeKind::Image, "a.gif", 1000);
    // The values are cast straight to a kind, so numbers such as 99 and -1 take part too. The
    // child under each odd node shows that the walk skips the whole subtree and not just the node.
    for (int32_t kind : {0, 1, 2, 3, 4, 7, 16, 99, -1}) {
        NodeId odd = p.Add(seq, static_cast<NodeKind>(kind), "odd");
        p.Add(odd, NodeKind::Image, "hidden.gif");
    }
    NodeId par = p.Add(p.body, NodeKind::Parallel, "Parallel Elements");
    p.Add(par, NodeKind::Text, "t.txt", 100);
    // A third child of the root, after the header and the Body. It catches a walk that does not
    // stop at the end of the Body's subtree but goes on to the Body's next sibling.
    NodeId later = p.tree.AppendChild(p.tree.Root(), {NodeKind::Sequence, 0, "Sequence"});
    p.Add(later, NodeKind::Image, "later.gif");
    const std::string expected = R"(<smil>

  <head>
    <meta name="generator" content="Kelvane"/>

    <layout>
      <root-layout background-color="#000000" width="0" height="0"/>
    </layout>
  </head>

  <body>
    <seq>
      <img src="a.gif" dur="1.0s"/>
    </seq>
    <par>
      <text src="t.txt" dur="0.1s"/>
    </par>
  </body>

</smil>
)";
    EXPECT_EQ(Write(p, "t.smi", false), expected);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(warnings, 0);
}

// The body is found as the root's second child, so it is missing both in a tree without a root and
// in one whose root has just a header. Neither case is a warning; an additional blank line stands
// where the element would be.
TEST_F(SmilWriterTest, TreeWithoutBodyWritesNoBodyElement) {
    const std::string expected = R"(<smil>

   <head>
      <meta name="generator" content="Kelvane"/>

      <layout>
         <root-layout background-color="#000000" width="0" height="0"/>
      </layout>
   </head>


</smil>
)";
    ScriptInputs in;
    in.verbose = false;
    PresentationTree empty;
    PresentationTree headerOnly;
    NodeId root = headerOnly.InsertRoot({NodeKind::Script, 0, "Script"});
    headerOnly.AppendChild(root, {NodeKind::Header, 0, "Header"});
    // Both trees are built by hand, without the Presentation helper, whose constructor would add a
    // body.
    for (const PresentationTree* tree : {&empty, &headerOnly}) {
        SmilWriter w(*tree, in);
        std::string out;
        w.WriteSmilScript(out, "t.smi", false);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(w.WarningCount(), 0);
        EXPECT_TRUE(IsWellFormedXml(out));
    }
}

// The root's second child is the body element whatever kind a damaged file gave it.
TEST_F(SmilWriterTest, BodyNodeWritesTheBodyElementWhateverItsKind) {
    Presentation p;
    p.in.indent = 1;
    p.in.verbose = false;
    p.Add(p.body, NodeKind::Image, "a.gif");
    // Set after the child is added, so the writer meets a Body of kind Anchor that has a clip.
    // Treated as an ordinary anchor, it would lose its <body> tags and add an error for the
    // missing reference.
    p.tree.SetKind(p.body, NodeKind::Anchor);
    std::string out = Write(p, "t.smi", false);
    EXPECT_NE(out.find("\n </head>\n\n <body>\n  <img src=\"a.gif\"/>\n </body>\n\n</smil>\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(errors, 0);
}

// The one empty anchor without reference gives one error and one warning. Written twice by the
// same writer, counts that ran on would end at two each.
TEST_F(SmilWriterTest, CountsRestartWithEachScript) {
    Presentation p;
    p.in.verbose = false;
    p.Add(p.body, NodeKind::Anchor, "Anchor");
    SmilWriter w(p.tree, p.in);
    std::string first, second;
    w.WriteSmilScript(first, "a.smi", false);
    w.WriteSmilScript(second, "a.smi", false);
    EXPECT_EQ(first, second);
    EXPECT_EQ(w.ErrorCount(), 1);
    EXPECT_EQ(w.WarningCount(), 1);
}

// The match stops before the fill and the closing sign, so it depends on the date and the fixed
// words alone and not on the width of comment lines.
TEST_F(SmilWriterTest, DateTextComesFromTheClock) {
    Presentation p;
    SmilWriter w(p.tree, p.in);
    std::string out;
    w.WriteSmilScript(out, "t.smi", false);
    EXPECT_NE(out.find("<!-- Sun Sep  9 01:46:40 2001 - Generated SMIL script "), std::string::npos)
        << out;
}

TEST_F(SmilWriterTest, ClipSourcesAndBaseAddresses) {
    // A relative location gets slashes and no prefix. A drive or rooted path gets a file URL in
    // local scripts only. A location that is already a URL stays as it is both ways, and an empty
    // one stays empty.
    struct Case {
        const char* location;
        bool remote;
        const char* src;
    } cases[] = {
        {R"(media\intro.rm)", false, "media/intro.rm"},
        {R"(media\intro.rm)", true, "media/intro.rm"},
        {R"(D:\clips\intro.rm)", false, "file:///D:/clips/intro.rm"},
        {R"(D:\clips\intro.rm)", true, "D:/clips/intro.rm"},
        {"/srv/clips/intro.rm", false, "file:///srv/clips/intro.rm"},
        {"/srv/clips/intro.rm", true, "/srv/clips/intro.rm"},
        {"http://host/intro.rm", false, "http://host/intro.rm"},
        {"rtsp://host/intro.rm", true, "rtsp://host/intro.rm"},
        {"file:///C:/intro.rm", false, "file:///C:/intro.rm"},
        {"", false, ""},
    };
    Presentation p;
    SmilWriter w(p.tree, p.in);
    for (const Case& c : cases)
        EXPECT_EQ(w.ComposeClipSource(c.location, c.remote), c.src)
            << c.location << (c.remote ? " remote" : " local");

    struct Base {
        const char* local;
        const char* remote;
        const char* localContent;
        const char* remoteContent;
    } bases[] = {
        {R"(C:\media\)", "host/media/", "file:///C:/media/", "rtsp://host/media/"},
        {"/home/ann/media/", R"(host\media\)", "file:///home/ann/media/", "rtsp://host/media/"},
    };
    for (const Base& b : bases) {
        Presentation q;
        q.in.localBase = b.local;
        q.in.remoteBase = b.remote;
        SmilWriter bw(q.tree, q.in);
        EXPECT_EQ(bw.ComposeBaseAddress(false), b.localContent);
        EXPECT_EQ(bw.ComposeBaseAddress(true), b.remoteContent);
    }
}

// Checks how a node's data becomes time attributes. Durations are milliseconds cut to tenths, so
// the largest one, 0xFFFFFFFE or 4294967294, gives 4294967.2s. Clip times are two 16-bit halves,
// so 0xFFFF is a begin of 6553.5s without an end, and 7 << 16 an end of 0.7s without a begin. A
// container is no media element and gives an empty string.
TEST_F(SmilWriterTest, MediaElementTimes) {
    struct Case {
        NodeKind kind;
        uint32_t data;
        const char* element;
    } cases[] = {
        {NodeKind::Image, 950, R"(<img src="m.x" dur="0.9s"/>)"},
        {NodeKind::Image, 50, R"(<img src="m.x" dur="0.0s"/>)"},
        {NodeKind::Image, 0, R"(<img src="m.x"/>)"},
        {NodeKind::Text, 0xFFFFFFFFu, R"(<text src="m.x"/>)"},
        {NodeKind::Text, 0xFFFFFFFEu, R"(<text src="m.x" dur="4294967.2s"/>)"},
        {NodeKind::RealText, (53u << 16) | 15u,
         R"(<textstream src="m.x" clip-begin="1.5s" clip-end="5.3s"/>)"},
        {NodeKind::RealPix, 0, R"(<ref src="m.x"/>)"},
        {NodeKind::RealMedia, 7u << 16, R"(<video src="m.x" clip-end="0.7s"/>)"},
        {NodeKind::RealAudio, 0xFFFFu, R"(<audio src="m.x" clip-begin="6553.5s"/>)"},
        {NodeKind::Flash, 10u, R"(<animation src="m.x" clip-begin="1.0s"/>)"},
        {NodeKind::Sequence, 0, ""},
    };
    Presentation p;
    for (const Case& c : cases) {
        NodeId n = p.Add(p.body, c.kind, "m.x", c.data);
        EXPECT_EQ(SmilWriter(p.tree, p.in).FormatMediaElement(n, false), c.element);
    }
}

TEST_F(SmilWriterTest, MediaElementAgreesWithItsPartsForEveryLabelShape) {
    // Clip labels are written by a quick path that looks at 16 bytes at a time and copies
    // blocks of the label. Every length up to past 64 bytes, with one byte that matters
    // (an entity byte, a backslash, a colon, a part of the separator) at every position,
    // with and without a region, locally and remotely, must give what the element's parts
    // give when composed one by one.
    const std::string marks = "&<>\"\\:- /";
    // A std::string and not a bare literal, because a range-for over a literal would also visit
    // its terminating zero byte.
    Presentation p;
    // One writer serves the whole loop while nodes come and go, so it has to read the label from
    // the tree at each call and may keep nothing from the node before.
    SmilWriter w(p.tree, p.in);
    for (size_t size = 0; size <= 80; ++size) {
        // The max gives length 0 one pass; otherwise the empty location would never be tried.
        // There is no byte to replace in that case, hence the test of size below.
        for (size_t at = 0; at < std::max<size_t>(size, 1); ++at) {
            for (char mark : marks) {
                std::string location(size, 'a');
                if (size > 0)
                    location[at] = mark;
                // The last region contains an entity byte as well, so escaping on the region's
                // side of the separator is covered together with escaping in the location.
                for (const std::string region : {"", "r", "caption & more"}) {
                    const std::string label = region.empty() ? location : region + " - " + location;
                    const NodeId n = p.Add(p.body, NodeKind::RealMedia, label);
                    // The label read back as the file reader splits it: the first " - ".
                    const std::string r = GetNodeRegion(label), l = GetNodeLocation(label);
                    for (bool remote : {false, true}) {
                        std::string expected = "<video src=\"" +
                                               EscapeAttribute(w.ComposeClipSource(l, remote)) +
                                               "\"";
                        if (!r.empty())
                            expected += " region=\"" + EscapeAttribute(r) + "\"";
                        expected += "/>";
                        // There are about 175,000 combinations. ASSERT stops at the first
                        // difference, where EXPECT could print a flood of them.
                        ASSERT_EQ(w.FormatMediaElement(n, remote), expected) << label;
                    }
                    // Keeps the Body at one child at a time, so the tree does not grow with the
                    // number of labels tried.
                    p.tree.Remove(n);
                }
            }
        }
    }
}

TEST_F(SmilWriterTest, CommentLines) {
    // At indent 3 and level 1 the text field is 69 characters wide: "Script:" has 7 and gets 62
    // blanks. At most 68 characters of text are kept, so even a cut text has a blank after it. XML
    // forbids two hyphens in a row inside a comment, which is why "a--b" becomes "a- -b" and why
    // the fill matters after a final hyphen.
    struct Case {
        int indent;
        int level;
        std::string text;
        std::string line;
    } cases[] = {
        {3, 1, "Script:", "   <!-- Script:" + std::string(62, ' ') + " -->\n"},
        {0, 5, "x", "<!-- x" + std::string(71, ' ') + " -->\n"},
        {3, 1, std::string(100, 'a'), "   <!-- " + std::string(68, 'a') + "  -->\n"},
        {30, 3, "Warning: Empty Sequence container",
         std::string(72, ' ') + "<!-- Warning: Empty Sequence container -->\n"},
        {3, 1, "a--b", "   <!-- a- -b" + std::string(64, ' ') + " -->\n"},
        {3, 1, "---", "   <!-- - - -" + std::string(64, ' ') + " -->\n"},
        {3, 1, "-x-", "   <!-- -x-" + std::string(66, ' ') + " -->\n"},
        // The blank between two hyphens counts toward the 68 kept characters.
        {3, 1, std::string(67, 'b') + "--", "   <!-- " + std::string(67, 'b') + "-  -->\n"},
        {3, 1, std::string(66, 'b') + "--", "   <!-- " + std::string(66, 'b') + "-   -->\n"},
        // Characters, not bytes: an e with acute accent is two bytes and one character.
        {3, 1,
         [] {
             // 70 characters in 140 bytes. A limit counted in bytes would keep 34 of them, and
             // with an odd limit it would split one in the middle.
             std::string s;
             for (int i = 0; i < 70; ++i)
                 s += "\xC3\xA9";
             return s;
         }(),
         [] {
             // 68 characters are kept, 136 bytes. One blank fills the field to 69 and one more
             // belongs to the closing sign.
             std::string s = "   <!-- ";
             for (int i = 0; i < 68; ++i)
                 s += "\xC3\xA9";
             return s + "  -->\n";
         }()},
    };
    Presentation p;
    for (const Case& c : cases) {
        // The indent is set before the writer is made, so each case is formatted with its own
        // value.
        p.in.indent = c.indent;
        SmilWriter w(p.tree, p.in);
        EXPECT_EQ(w.FormatComment(c.text, c.level), c.line) << c.text;
    }
}

TEST_F(SmilWriterTest, DescriptionPieces) {
    // The expected lines are made by FormatComment itself, which the test above checks, so a
    // failure here points to where the text was split and not to fill or hyphens.
    auto comment = [](const std::string& text) {
        Presentation p;
        return SmilWriter(p.tree, p.in).FormatComment(text, 1);
    };
    const std::string heading = comment("Document description:");
    // The blank at a cut belongs to neither piece. With 40 d's, the blank at position 40 comes too
    // early and the next one, at 71, is taken. Without a blank the cut falls after 62 characters:
    // 50 a's, two hyphens and 10 b's, or 10 g's, CR LF and 50 h's.
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    } cases[] = {
        // Up to 66 characters: split at each CR LF.
        {"one\r\ntwo\r\n", {"one", "two"}},
        {std::string(66, 'c'), {std::string(66, 'c')}},
        // Longer: cut at the first blank at or after position 52 ...
        {std::string(52, 'd') + " " + std::string(20, 'e'),
         {std::string(52, 'd'), std::string(20, 'e')}},
        {std::string(40, 'd') + " " + std::string(30, 'e') + " f",
         {std::string(40, 'd') + " " + std::string(30, 'e'), "f"}},
        // ... or, with none, after 62 characters; hyphens count as written, unspaced.
        {std::string(50, 'a') + "--" + std::string(20, 'b'),
         {std::string(50, 'a') + "--" + std::string(10, 'b'), std::string(10, 'b')}},
        // A long text's CR LF is not looked at.
        {std::string(10, 'g') + "\r\n" + std::string(60, 'h'),
         {std::string(10, 'g') + "\r\n" + std::string(50, 'h'), std::string(10, 'h')}},
    };
    for (const Case& c : cases) {
        std::string expected = heading;
        for (const std::string& piece : c.pieces)
            expected += comment(piece);
        // A blank line closes the description and sets it off from what follows in the script.
        expected += "\n";
        Presentation p;
        std::string out;
        SmilWriter(p.tree, p.in).WriteDescription(out, c.text);
        EXPECT_EQ(out, expected) << c.text;
    }
}

// The apostrophe stays as it is because attribute values are written in double quotes. FileUrl
// puts in as many slashes as the path still needs, two before a rooted path and three before a
// drive, and leaves backslashes to ToForwardSlashes. Text mode adds a CR before each line feed
// even if one is there, so CR LF becomes CR CR LF.
TEST(SmilWriterHelpers, EscapingSlashesUrlsAndTextMode) {
    EXPECT_EQ(EscapeAttribute(R"(a&b<c>"d"'e)"), "a&amp;b&lt;c&gt;&quot;d&quot;'e");
    std::string s = R"(C:\a\b/c)";
    ToForwardSlashes(s);
    EXPECT_EQ(s, "C:/a/b/c");
    EXPECT_EQ(FileUrl("/home/a.smi"), "file:///home/a.smi");
    EXPECT_EQ(FileUrl(R"(C:\a.smi)"), R"(file:///C:\a.smi)");
    EXPECT_EQ(ToTextMode("a\nb\r\n\n"), "a\r\nb\r\r\n\r\n");
}

// The conversion works sixteen bytes at a time: line ends at every place of a block, runs of
// them, a CR already there, and texts ending inside a block give what a byte-by-byte
// conversion gives.
TEST(SmilWriterHelpers, TextModeAtEveryPlaceOfABlock) {
    // The plain reference for the block-wise code: it looks at one byte and keeps no state, so it
    // has no block borders to get wrong.
    auto byteByByte = [](std::string_view lf) {
        std::string out;
        for (const char c : lf) {
            if (c == '\n')
                out += '\r';
            out += c;
        }
        return out;
    };
    std::vector<std::string> texts = {"", "\n", "\n\n\n", "\r\n", std::string(64, '\n')};
    // Lengths up to 48 cover three full blocks and the partial ones between. For each place there
    // are two texts: one with a single line end there, and one that adds a scattered second line
    // end and one in the last byte.
    for (size_t size = 1; size <= 48; ++size)
        for (size_t at = 0; at < size; ++at) {
            std::string t(size, 'x');
            t[at] = '\n';
            texts.push_back(t);
            t[(at * 7 + 3) % size] = '\n';
            t[size - 1] = '\n';
            texts.push_back(t);
        }
    for (const std::string& text : texts) {
        // A text made up of line feeds doubles in length, so twice its size is the room the copy
        // may use. The one byte more is a guard that must still be '#' afterwards.
        std::vector<char> out(2 * text.size() + 1, '#');
        const size_t n = CopyInTextMode(text, out.data());
        EXPECT_EQ(std::string(out.data(), n), byteByByte(text)) << ::testing::PrintToString(text);
        EXPECT_EQ(out[2 * text.size()], '#') << "written beyond its room";
        // Text already in the string must survive, and the conversion has to go on from its end.
        std::string appended = "kept";
        AppendTextMode(appended, text);
        EXPECT_EQ(appended, "kept" + byteByByte(text));
    }
}

// A tree 10,000 levels deep and one with a million siblings are written without recursion.
TEST_F(SmilWriterTest, DeepTree) {
    constexpr int kDepth = 10000;
    Presentation p;
    p.in.verbose = false;
    // Moves down one level per pass. The outermost container is a Sequence and the last one, at i
    // = 9999, a Parallel, which is why </par> follows the leaf below.
    NodeId n = p.body;
    for (int i = 0; i < kDepth; ++i)
        n = p.Add(n, i % 2 ? NodeKind::Parallel : NodeKind::Sequence, "x");
    p.Add(n, NodeKind::Image, "leaf.gif");
    SmilWriter w(p.tree, p.in);
    std::string out;
    w.WriteSmilScript(out, "deep.smi", false);
    EXPECT_EQ(w.ErrorCount(), 0);
    EXPECT_EQ(w.WarningCount(), 0);
    // At indent 3 the cap is reached at level 24, so the leaf and the tag that closes its parent
    // both start at column 72.
    const std::string cap(72, ' ');
    EXPECT_NE(out.find("\n" + cap + "<img src=\"leaf.gif\"/>\n" + cap + "</par>\n"),
              std::string::npos);
    EXPECT_NE(out.find("\n   <body>\n      <seq>\n         <par>\n"), std::string::npos);
    EXPECT_NE(out.find("\n         </par>\n      </seq>\n   </body>\n\n</smil>\n"),
              std::string::npos);
    size_t opens = 0;
    for (size_t at = 0; (at = out.find("<seq>", at)) != std::string::npos; ++at)
        ++opens;
    // Half of the containers are Sequences, 5,000 of them. Together with the first and last lines
    // checked above, this shows that the middle of the chain was not dropped.
    EXPECT_EQ(opens, kDepth / 2u);
    EXPECT_TRUE(IsWellFormedXml(out, /*huge=*/true));
}

TEST_F(SmilWriterTest, DeepChainOfAnchorsWithoutReference) {
    constexpr int kDepth = 10000;
    Presentation p;
    p.in.indent = 1;
    p.in.verbose = false;
    NodeId n = p.body;
    for (int i = 0; i < kDepth; ++i)
        n = p.Add(n, NodeKind::Anchor, "Anchor");
    SmilWriter w(p.tree, p.in);
    std::string out;
    w.WriteSmilScript(out, "deep.smi", false);
    // The 10,000 anchors each give an error, but just the innermost one is empty, so there is a
    // single warning.
    EXPECT_EQ(w.ErrorCount(), kDepth);
    EXPECT_EQ(w.WarningCount(), 1);
    // All at level 2: every error comment is indented by two blanks.
    const std::string line =
        SmilWriter(p.tree, p.in).FormatComment("Error: Hyperlink without reference", 2);
    size_t count = 0;
    // A match begins with the line end that closes the match before it, so the matches overlap by
    // one byte. Stepping on by one finds them; stepping by the whole length would miss neighbours.
    for (size_t at = 0; (at = out.find("\n\n" + line, at)) != std::string::npos; ++at)
        ++count;
    EXPECT_EQ(count, static_cast<size_t>(kDepth));
    // The anchors open no element, so the output is flat however deep the tree is, and the check
    // does without the huge setting used for the nested containers.
    EXPECT_TRUE(IsWellFormedXml(out));
}

// A sink that fails while threads are writing later parts ends the writing with its failure;
// the writer is left fit for the next script.
TEST_F(SmilWriterTest, ASinkFailingWhilePartsAreWrittenEndsTheScript) {
    Presentation p;
    // Every third image gets a Sequence of its own, the others hang directly on the Body. That
    // makes a long row of short subtrees, plenty for many parts of 16 nodes.
    for (int i = 0; i < 20000; ++i)
        p.Add(i % 3 ? p.body : p.Add(p.body, NodeKind::Sequence, "s"), NodeKind::Image, "i.gif");
    const std::string whole = Write(p, "t.smi", false);
    SmilWriter w(p.tree, p.in);
    // Fails on the very first piece, on the next one, and on one further into the script.
    for (const int failAt : {0, 1, 5}) {
        SCOPED_TRACE(failAt);
        int pieces = 0;
        EXPECT_THROW(w.WriteSmilScript(
                         [&](std::string_view) {
                             // Counts the call before it may throw, so the total is failAt + 1
                             // exactly when the sink is not called again after its failure.
                             if (pieces++ == failAt)
                                 throw std::runtime_error("full");
                         },
                         "t.smi", false, ScriptPieces{true, 4, 16}),
                     std::runtime_error);
        EXPECT_EQ(pieces, failAt + 1);
    }
    std::string again;
    // The same writer that was interrupted three times. The sink appends without a lock, so the
    // text matches only if pieces arrive one at a time and in document order.
    w.WriteSmilScript([&](std::string_view piece) { again += piece; }, "t.smi", false,
                      ScriptPieces{false, 4, 16});
    EXPECT_EQ(again, whole);
    EXPECT_EQ(w.WarningCount(), warnings);
}

// Written in parts by several threads, a body with chains deeper than where a part may begin
// (so that parts grow until the walk comes back up, and grow too long to be held) and with
// containers and clips on every level gives the bytes and counts of the one-thread writer.
TEST_F(SmilWriterTest, PartsOfBodiesDeeperThanAPartMayBegin) {
    Presentation p;
    p.in.indent = 1;
    for (const int depth : {600, 3, 300}) {
        NodeId n = p.body;
        for (int i = 0; i < depth; ++i) {
            // Every seventh level is an Anchor and the others alternate between Sequence and
            // Parallel. The chain of 3 levels ends before the first Anchor, at i = 3.
            const NodeKind kind = i % 7 == 3   ? NodeKind::Anchor
                                  : i % 2 == 0 ? NodeKind::Sequence
                                               : NodeKind::Parallel;
            // i % 14 == 3 picks every second one of the Anchors and no other container, so anchors
            // with and without a reference alternate: 3 has none, 10 has one, 17 has none. Those
            // without keep their children at their own level, so tree depth and written level
            // drift apart.
            n = p.Add(n, kind, i % 14 == 3 ? std::string(kAnchorLabel) : "x.html");
            p.Add(n, NodeKind::Image, "main - " + std::to_string(i) + ".gif", 1000);
            // The empty Parallel on every fifth level supplies warnings, so the counts have to be
            // added up over many parts.
            if (i % 5 == 0)
                p.Add(n, NodeKind::Parallel, "");
            // A Region inside the Body writes nothing, and the image under it must stay out too,
            // also where parts meet.
            if (i % 11 == 0)
                p.Add(p.Add(n, NodeKind::Region, "r"), NodeKind::Image, "hidden.gif");
        }
        // Fifty clips directly on the Body after each chain: the walk is back at a shallow level
        // here and new parts can begin.
        for (int i = 0; i < 50; ++i)
            p.Add(p.body, NodeKind::RealAudio, "a - b.ra", WithClipEnd(0, 2000));
    }
    SmilWriter one(p.tree, p.in);
    std::string whole;
    one.WriteSmilScript(whole, "t.smi", false);
    EXPECT_TRUE(IsWellFormedXml(whole, /*huge=*/true));
    errors = one.ErrorCount();
    warnings = one.WarningCount();
    // With zero errors or warnings the comparison of counts below would prove nothing, so the test
    // stops here in that case.
    ASSERT_GT(errors, 0);
    ASSERT_GT(warnings, 0);
    // Part sizes from a single node upwards move the borders between parts, so that they fall at
    // different places in the same chains.
    for (const size_t partNodes : {size_t{1}, size_t{5}, size_t{64}, size_t{0}}) {
        for (const bool textMode : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "parts of " << partNodes << ", text mode " << textMode);
            SmilWriter w(p.tree, p.in);
            std::string parts;
            w.WriteSmilScript([&](std::string_view piece) { parts += piece; }, "t.smi", false,
                              ScriptPieces{textMode, 3, partNodes});
            // Text mode is compared with the conversion of the finished script, so line ends must
            // come out alike wherever a piece was cut. EXPECT_TRUE on the comparison keeps both
            // long texts out of a failure message.
            EXPECT_TRUE(parts == (textMode ? ToTextMode(whole) : whole));
            EXPECT_EQ(w.ErrorCount(), errors);
            EXPECT_EQ(w.WarningCount(), warnings);
        }
    }
}

TEST_F(SmilWriterTest, MillionSiblings) {
    constexpr size_t kCount = 1000000;
    Presentation p;
    p.in.verbose = false;
    // Room for the million clips and a few more for the nodes the tree already has, so that adding
    // them need not move the storage again and again.
    p.tree.Reserve(kCount + 8);
    for (size_t i = 0; i < kCount; ++i)
        p.Add(p.body, NodeKind::Image, "main - i.gif", 1000);
    SmilWriter w(p.tree, p.in);
    std::string out;
    w.WriteSmilScript(out, "wide.smi", false);
    const std::string line = "      <img src=\"i.gif\" region=\"main\" dur=\"1.0s\"/>\n";
    size_t first = out.find("   <body>\n");
    // Has to come before the addition: if the tag were missing, npos + 10 would wrap around to a
    // small, valid-looking position. 10 is the length of the searched line with its line end.
    ASSERT_NE(first, std::string::npos);
    first += 10;
    // Compares about 50 MB in place, a million lines of 50 bytes, and yields a single number, so a
    // failure does not print the whole text.
    EXPECT_EQ(out.compare(first, line.size() * kCount,
                          [&] {
                              std::string all;
                              all.reserve(line.size() * kCount);
                              for (size_t i = 0; i < kCount; ++i)
                                  all += line;
                              return all;
                          }()),
              0);
    // The rest after the millionth line must be exactly the closing lines, which rules out an
    // additional clip or a stray comment.
    EXPECT_EQ(out.substr(first + line.size() * kCount), "   </body>\n\n</smil>\n");
    EXPECT_TRUE(IsWellFormedXml(out));
}

} // namespace
} // namespace kelvane
