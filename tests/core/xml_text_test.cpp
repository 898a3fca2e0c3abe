// The script is always well-formed XML: what XML 1.0 cannot hold (NUL and the other C0
// controls but TAB, LF and CR, U+FFFE, U+FFFF, bytes that are not UTF-8) is written as U+FFFD
// wherever a text of the document goes, and everything else stays byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "base/utf8.h"
#include "cli/json_io.h"
#include "model/document.h"
#include "model/tree_ops.h"
#include "script/smil_writer.h"
#include "xml_check.h"

namespace kelvane {
namespace {

using testing::IsWellFormedXml;

// U+FFFD in UTF-8: three bytes, so replacing one bad byte lengthens a text by two.
constexpr std::string_view kFffd = "\xEF\xBF\xBD";

// The expected output for n replacements in a row; R(2) is six bytes.
std::string R(int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += kFffd;
    return s;
}

// Ill-formed input is replaced byte by byte, while a well-formed character that XML excludes is
// replaced as a whole. So the three bytes ED A0 80 become three replacements, but the three bytes
// of U+FFFE become one.
TEST(XmlText, EachCharacterOrByteXmlCannotHoldBecomesOneReplacement) {
    struct Case {
        std::string in, out;
    };
    // The NUL case passes its length, since a string built from the bare literal would end at the
    // NUL. "\xE2\x82" and "A" are separate literals because a hex escape swallows each hex digit
    // that follows it, and A is one.
    const std::vector<Case> cases = {
        {"plain text", "plain text"},
        {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
        {std::string("a\0b", 3), "a" + R(1) + "b"},
        {"\x01\x08\x0B\x0C\x1F", R(5)},
        {"del \x7F and C1 \xC2\x80 stay", "del \x7F and C1 \xC2\x80 stay"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC"},
        {"\xC3", R(1)}, // a sequence cut short at the end
        {"\xE2\x82"
         "A",
         R(2) + "A"},                                     // cut short before ASCII
        {"\xC0\x80", R(2)},                               // overlong NUL
        {"\xED\xA0\x80", R(3)},                           // a surrogate
        {"\xF4\x90\x80\x80", R(4)},                       // above U+10FFFF
        {"\x80\xBF", R(2)},                               // lone continuation bytes
        {"\xEF\xBF\xBE|\xEF\xBF\xBF", R(1) + "|" + R(1)}, // U+FFFE and U+FFFF
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                 // U+FFFD itself stays
        {"latin-1 \xE9t\xE9", "latin-1 " + R(1) + "t" + R(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ValidXmlText(c.in), c.out);
        // The finder and the repair must agree: nothing is found exactly when the repair changes
        // nothing.
        EXPECT_EQ(FindNonXmlText(c.in) == std::string_view::npos, c.in == c.out);
        // Repaired text holds nothing more to replace, so repairing it again would leave it as it
        // is.
        EXPECT_EQ(FindNonXmlText(c.out), std::string_view::npos);
    }
}

// Every text of the document that reaches the script, each with `bad` inside.
struct Texts {
    std::string title, subject, author, comments, appTitle, localBase, remoteBase, path, docTitle,
        regionName, fit, target, shortLabel, quickLabel, longLabel, regionLabel, anchor;
};

// Builds the same texts around the raw piece or around its repaired form. Repairing the piece
// alone equals repairing the whole text, because the ASCII next to it cannot complete a sequence
// that was cut short.
Texts Make(const std::string& bad, bool repaired) {
    const std::string b = repaired ? ValidXmlText(bad) : bad;
    Texts t;
    t.title = "Title " + b;
    t.subject = b + "subject";
    t.author = "Ann" + b;
    // The doubled piece puts two bad sequences side by side, where one replacement must not
    // swallow its neighbour.
    t.comments = "A description " + b + " that is long enough to be cut into pieces of " +
                 "comment, " + b + b + " more than once, with blanks " + b + " here and there.";
    t.appTitle = "Kelvane" + b;
    t.localBase = "/media/" + b + "/";
    t.remoteBase = "stream.example.com/" + b;
    t.path = "/home/ann/" + b + ".sms";
    t.docTitle = b + ".sms";
    t.regionName = "main" + b;
    t.fit = "fill" + b;
    t.target = "/home/ann/show" + b + ".smi";
    // The three labels differ in length on purpose. With pieces of 1 to 5 bytes, 9 at most once
    // repaired, this one stays under 16 bytes.
    t.shortLabel = b + ".gif";
    // 21 bytes plus the piece, so between 16 and 64 whether raw or repaired.
    t.quickLabel = "/media/clips/" + b + "/clip.rm";
    // 65 bytes before the piece is added, so above 64 with each of them.
    t.longLabel = "/media/a/rather/long/folder/name/that/passes/sixty-four/bytes/" + b + ".rm";
    // The part before " - " is the same text as regionName, bad piece included.
    t.regionLabel = "main" + b + " - " + b + "/x.jpg";
    t.anchor = "http://example.com/" + b;
    return t;
}

std::string Script(const Texts& t, bool remote) {
    PresentationTree tree;
    BuildInitialTree(tree);
    const NodeId body = GetBodyNode(tree);
    ScriptInputs in;
    in.player = {240, 320, 0x00FF8000u};
    in.regions = {CSmilRegion(t.regionName, t.fit, 0, 0, 320, 200, kNoColor, -1)};
    in.documentPath = t.path;
    in.documentTitle = t.docTitle;
    in.localBase = t.localBase;
    in.remoteBase = t.remoteBase;
    in.title = t.title;
    in.subject = t.subject;
    in.author = t.author;
    in.comments = t.comments;
    in.appTitle = t.appTitle;
    // A fixed date keeps two scripts comparable byte for byte; only the texts may differ between
    // calls.
    in.dateTimeText = "Sun Sep  9 01:46:40 2001";
    const NodeId seq = tree.AppendChild(body, {NodeKind::Sequence, 0, "Sequence"});
    tree.AppendChild(seq, {NodeKind::Image, 500, t.shortLabel});
    tree.AppendChild(seq, {NodeKind::RealMedia, 0, t.quickLabel});
    tree.AppendChild(seq, {NodeKind::RealMedia, 0, t.longLabel});
    tree.AppendChild(seq, {NodeKind::Image, 900, t.regionLabel});
    const NodeId a = tree.AppendChild(seq, {NodeKind::Anchor, 0, t.anchor});
    tree.AppendChild(a, {NodeKind::Text, 0, t.shortLabel});
    SmilWriter w(tree, in);
    std::string out;
    w.WriteSmilScript(out, t.target, remote);
    return out;
}

TEST(XmlText, EveryTextOfTheScriptIsWrittenWithReplacements) {
    // Each entry holds something to replace. Some mix it with characters that matter to markup:
    // "&<>" and the quote need escaping, and "--" may not stand inside an XML comment. DEL in
    // "\x7F\x0B" is legal and has to survive.
    const std::vector<std::string> bad = {
        std::string("\0", 1), "\x01",         "\x1B[0m",      "\x7F\x0B",  "\xFF",     "\xC3",
        "\xE9t\xE9",          "\xED\xA0\x80", "\xEF\xBF\xBF", "&<\x02>\"", "--\x03--",
    };
    for (const std::string& b : bad) {
        for (bool remote : {false, true}) {
            SCOPED_TRACE(::testing::PrintToString(b) + (remote ? " remote" : " local"));
            const std::string raw = Script(Make(b, false), remote);
            // The same as a script of texts that held U+FFFD already.
            EXPECT_EQ(raw, Script(Make(b, true), remote));
            EXPECT_EQ(FindNonXmlText(raw), std::string_view::npos);
            // The scan above judges characters only; the parser also checks markup, such as
            // escaping and comment ends.
            EXPECT_TRUE(IsWellFormedXml(raw));
        }
    }
}

TEST(XmlText, ClipLabelsOfEveryShapeWithABadByteAtEveryPlace) {
    // The quick path of 16 to 64 bytes and the general one, a bad byte at each position.
    PresentationTree tree;
    BuildInitialTree(tree);
    const NodeId body = GetBodyNode(tree);
    SmilWriter w(tree, ScriptInputs{});
    // Sizes run from below 16 to beyond 64, so both limits of the quick path are crossed.
    for (size_t size = 1; size <= 72; ++size) {
        for (size_t at = 0; at < size; ++at) {
            // One byte that is valid UTF-8 but barred from XML, and one that cannot occur in UTF-8
            // at all.
            for (const char* bad : {"\x01", "\xFF"}) {
                std::string label(size, 'a');
                // Three characters replace three, so the size holds: nine bytes become "a -
                // aaaaa".
                if (size > 8)
                    label.replace(1, 3, " - ");
                // Set after the separator, which would otherwise overwrite a bad byte at positions
                // 1 to 3. At those positions the bad byte breaks the separator instead.
                label[at] = bad[0];
                const NodeId raw = tree.AppendChild(body, {NodeKind::Image, 0, label});
                // The repaired label is two bytes longer, so a pair can straddle a limit: 63 bytes
                // raw are 65 repaired. Both must still give the same element.
                const NodeId fixed =
                    tree.AppendChild(body, {NodeKind::Image, 0, ValidXmlText(label)});
                for (bool remote : {false, true}) {
                    const std::string element = w.FormatMediaElement(raw, remote);
                    ASSERT_EQ(element, w.FormatMediaElement(fixed, remote))
                        << ::testing::PrintToString(label);
                    // Equality alone would also pass if both elements had dropped the character.
                    ASSERT_NE(element.find(kFffd), std::string::npos) << element;
                    ASSERT_EQ(element.find(bad[0]), std::string::npos) << element;
                }
                // Removing the pair keeps the body from growing by two nodes for each of the 5256
                // labels tried.
                tree.Remove(raw);
                tree.Remove(fixed);
            }
        }
    }
}

TEST(XmlText, BuildRefusesControlCharactersInTextsNamingTheKey) {
    // A member without its outer braces, which the case below adds. TEXT is the label of the fifth
    // entry, hence the key tree[4].label.
    const std::string tree = R"("tree": [{"level": 0, "kind": 0, "label": "Script"},
        {"level": 1, "kind": 1, "label": "Header"}, {"level": 2, "kind": 3, "label": "Root Layout"},
        {"level": 1, "kind": 2, "label": "Body"}, {"level": 2, "kind": 14, "label": "TEXT"}])";
    struct Case {
        std::string json, key;
    };
    // TEXT marks the place where each control text is put. The second region carries it in one
    // case, so the index in the key has to be the real one.
    const std::vector<Case> cases = {
        {R"({"base": {"local": "TEXT"}})", "base.local"},
        {R"({"base": {"remote": "TEXT"}})", "base.remote"},
        {R"({"regions": [{"name": "ok"}, {"name": "TEXT"}]})", "regions[1].name"},
        {R"({"regions": [{"name": "main", "fit": "TEXT"}]})", "regions[0].fit"},
        {"{" + tree + "}", "tree[4].label"},
        {R"({"summary": {"title": "TEXT"}})", "summary.title"},
        {R"({"summary": {"comments": "TEXT"}})", "summary.comments"},
        {R"({"summary": {"revision": "TEXT"}})", "summary.revision"},
    };
    // The doubled backslash leaves a JSON escape in the string, so the parser itself produces the
    // control character. A raw control byte inside a JSON string would already be a syntax error.
    const std::vector<std::pair<std::string, std::string>> controls = {{"\\u0000", "U+0000"},
                                                                       {"a\\u0001b", "U+0001"},
                                                                       {"\\u001b[0m", "U+001B"},
                                                                       {"x\\u001f", "U+001F"}};
    for (const Case& c : cases) {
        for (const auto& [text, shown] : controls) {
            std::string json = c.json;
            json.replace(json.find("TEXT"), 4, text);
            SCOPED_TRACE(json);
            PresentationTree t;
            CKelvaneDoc doc;
            doc.OnNewDocument();
            try {
                cli::JsonToDocument(cli::Json::parse(json), doc, t);
                // Reached only when nothing was thrown. An exception of another type is not caught
                // here and fails the test as well.
                ADD_FAILURE() << "accepted";
            } catch (const cli::JsonInputError& e) {
                // The whole message is compared, for example "regions[1].name: a text cannot hold
                // the control character U+001B".
                EXPECT_EQ(std::string(e.what()),
                          c.key + ": a text cannot hold the control character " + shown);
            }
        }
        // TAB, LF, CR and DEL are texts like any other.
        std::string json = c.json;
        json.replace(json.find("TEXT"), 4, "a\\tb\\nc\\rd\\u007f");
        PresentationTree t;
        CKelvaneDoc doc;
        doc.OnNewDocument();
        EXPECT_NO_THROW(cli::JsonToDocument(cli::Json::parse(json), doc, t)) << json;
    }
}

} // namespace
} // namespace kelvane
