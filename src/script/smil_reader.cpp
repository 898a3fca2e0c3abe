#include "script/smil_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>

#include <sys/stat.h>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include "model/document.h"
#include "model/labels.h"
#include "model/tree_ops.h"

namespace kelvane {

namespace {

// The writer's comments that stand for what it leaves out of the body.
constexpr std::string_view kErrorNoReference = "Error: Hyperlink without reference";
constexpr std::string_view kWarnEmptySequence = "Warning: Empty Sequence container";
constexpr std::string_view kWarnEmptyParallel = "Warning: Empty Parallel Elements container";
constexpr std::string_view kWarnEmptyAnchor = "Warning: Empty Anchor container";
// The first comment of the closing block of a verbose script; the target and the counts
// follow it.
constexpr std::string_view kScriptBlock = "Script:";
// An empty anchor given back from its warning: its reference is not in the script.
constexpr std::string_view kUnknownReference = "#";

// A report this long says what kind of script it is; a longer one would only hold memory.
constexpr size_t kMaxReportLines = 10000;
// The line of a report about the start tag being read, counted when the report is made.
constexpr int kThisTag = -1;
// Values and texts are shown in the report up to this many bytes.
constexpr size_t kShownBytes = 60;
// The most nodes the tree is given room for before it is read: beyond it, it grows as it
// must.
constexpr uint64_t kMaxReservedNodes = 4'000'000;
// Pieces of a file handed to the parser.
constexpr size_t kFilePiece = 256 * 1024;
// The largest duration of an Image or Text clip: the whole data word but the value that
// means none.
constexpr uint64_t kMaxDuration = 0xFFFFFFFEu;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsIgnoreCase(s.substr(0, prefix.size()), prefix);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The first n bytes of s without cutting a UTF-8 sequence, with "..." when cut; line breaks
// and tabs as blanks.
std::string Shown(std::string_view s, size_t n = kShownBytes) {
    std::string out;
    size_t end = s.size();
    if (end > n) {
        end = n;
        while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
            --end;
    }
    out.reserve(end + 3);
    for (size_t i = 0; i < end; ++i)
        out += IsBlank(s[i]) ? ' ' : s[i];
    if (end < s.size())
        out += "...";
    return out;
}

// The pieces one after another (GCC 12 warns wrongly about chains of operator+ here).
std::string Cat(std::initializer_list<std::string_view> pieces) {
    std::string s;
    for (std::string_view p : pieces)
        s += p;
    return s;
}

// A clip time or duration as the writer shows it: whole seconds, a point and the tenths.
std::string SecondsText(uint64_t ms) {
    return std::to_string(ms / 1000) + "." + std::to_string((ms / 100) % 10) + "s";
}

// digits ["." digits]: the whole part (held at the largest value) and the fraction's digits.
struct Decimal {
    uint64_t whole = 0;
    std::string_view fraction;
};

// Reads a decimal number from the front of s; returns the bytes it took (0: none).
size_t ReadDecimal(std::string_view s, Decimal& d) {
    size_t i = 0;
    d = Decimal{};
    while (i < s.size() && IsDigit(s[i])) {
        const uint64_t digit = static_cast<uint64_t>(s[i] - '0');
        d.whole = d.whole > (UINT64_MAX - digit) / 10 ? UINT64_MAX : d.whole * 10 + digit;
        ++i;
    }
    if (i == 0)
        return 0;
    if (i < s.size() && s[i] == '.') {
        size_t j = i + 1;
        while (j < s.size() && IsDigit(s[j]))
            ++j;
        if (j == i + 1)
            return 0; // a point must be followed by digits
        d.fraction = s.substr(i + 1, j - i - 1);
        i = j;
    }
    return i;
}

uint64_t SaturatingMul(uint64_t a, uint64_t b) {
    if (a != 0 && b > UINT64_MAX / a)
        return UINT64_MAX;
    return a * b;
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// d in units of `unit` milliseconds, the fraction cut off below a millisecond.
uint64_t ToMilliseconds(const Decimal& d, uint64_t unit) {
    uint64_t ms = SaturatingMul(d.whole, unit);
    if (d.fraction.size() <= 9) {
        // The usual case in 64 bits: nine digits times the longest unit stay below 2^63.
        uint64_t num = 0, den = 1;
        for (char c : d.fraction) {
            num = num * 10 + static_cast<unsigned>(c - '0');
            den *= 10;
        }
        return SaturatingAdd(ms, num * unit / den);
    }
    // Eighteen digits of fraction are far finer than a millisecond of any unit.
    const std::string_view f = d.fraction.substr(0, 18);
    unsigned __int128 num = 0, den = 1;
    for (char c : f) {
        num = num * 10 + static_cast<unsigned>(c - '0');
        den *= 10;
    }
    return SaturatingAdd(ms, static_cast<uint64_t>(num * unit / den));
}

// Exactly two digits, below 60.
bool ReadSexagesimal(std::string_view s, uint64_t& v) {
    if (s.size() != 2 || !IsDigit(s[0]) || !IsDigit(s[1]))
        return false;
    v = static_cast<uint64_t>((s[0] - '0') * 10 + (s[1] - '0'));
    return v < 60;
}

struct NamedColor {
    std::string_view name;
    ColorValue rgb; // 0xRRGGBB
};
constexpr std::array<NamedColor, 16> kColorNames = {{
    {"black", 0x000000},
    {"silver", 0xC0C0C0},
    {"gray", 0x808080},
    {"white", 0xFFFFFF},
    {"maroon", 0x800000},
    {"red", 0xFF0000},
    {"purple", 0x800080},
    {"fuchsia", 0xFF00FF},
    {"green", 0x008000},
    {"lime", 0x00FF00},
    {"olive", 0x808000},
    {"yellow", 0xFFFF00},
    {"navy", 0x000080},
    {"blue", 0x0000FF},
    {"teal", 0x008080},
    {"aqua", 0x00FFFF},
}};

int HexDigit(char c) {
    if (IsDigit(c))
        return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// 0xRRGGBB as a colour value, red in the lowest byte.
ColorValue FromRgb(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// The path of a file URL, as the part of the URL that holds it.
std::string_view PathPartOfFileUrl(std::string_view url) {
    std::string_view rest = url.substr(std::min<size_t>(7, url.size()));
    // "file:///C:/media/" holds a path that does not begin with a slash.
    const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (rest.size() >= 3 && rest[0] == '/' && alpha(rest[1]) && rest[2] == ':')
        rest.remove_prefix(1);
    return rest;
}

// --- Region lengths ---

enum class LengthForm { Pixels, Percent, Invalid };

struct Length {
    LengthForm form = LengthForm::Invalid;
    Decimal value;
};

// "10", "10px", "10.5", "25%", with blanks around.
Length ParseLength(std::string_view text) {
    Length l;
    std::string_view s = Trim(text);
    bool percent = false;
    if (!s.empty() && s.back() == '%') {
        percent = true;
        s.remove_suffix(1);
    } else if (s.size() > 2 && EqualsIgnoreCase(s.substr(s.size() - 2), "px")) {
        s.remove_suffix(2);
    }
    if (s.empty() || ReadDecimal(s, l.value) != s.size())
        return l;
    l.form = percent ? LengthForm::Percent : LengthForm::Pixels;
    return l;
}

// value × scale / divisor rounded to the nearest whole number (halves up); false beyond 32
// bits.
bool RoundedScaled(const Decimal& d, uint64_t scale, uint64_t divisor, uint32_t& out) {
    const std::string_view f = d.fraction.substr(0, 9);
    unsigned __int128 den = divisor;
    unsigned __int128 num = d.whole;
    for (char c : f) {
        num = num * 10 + static_cast<unsigned>(c - '0');
        den *= 10;
    }
    const unsigned __int128 v = (num * scale * 2 + den) / (den * 2);
    if (v > UINT32_MAX)
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// --- The parser's entry points, with the reader behind ctxt->_private ---

class Reader;

Reader& ReaderOf(void* ctx) {
    return *static_cast<Reader*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

std::string_view View(const xmlChar* s) {
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

std::string_view View(const xmlChar* s, int n) {
    return std::string_view(reinterpret_cast<const char*>(s), static_cast<size_t>(n));
}

// What an element is, by its name. Names with a prefix belong to another vocabulary.
enum class El {
    Smil,
    Head,
    Body,
    Meta,
    Layout,
    RootLayout,
    Region,
    Seq,
    Par,
    A,
    Switch,
    Media,
    Other,
};

struct MediaTag {
    std::string_view tag;
    NodeKind kind;
};
constexpr std::array<MediaTag, 7> kMediaTags = {{
    {"textstream", NodeKind::RealText},
    {"ref", NodeKind::RealPix},
    {"video", NodeKind::RealMedia},
    {"audio", NodeKind::RealAudio},
    {"animation", NodeKind::Flash},
    {"img", NodeKind::Image},
    {"text", NodeKind::Text},
}};

El Classify(std::string_view name, NodeKind& media) {
    // By length first: one comparison for most names.
    switch (name.size()) {
    case 1:
        return name == "a" ? El::A : El::Other;
    case 3:
        if (name == "seq")
            return El::Seq;
        if (name == "par")
            return El::Par;
        break;
    case 4:
        if (name == "meta")
            return El::Meta;
        if (name == "body")
            return El::Body;
        if (name == "head")
            return El::Head;
        if (name == "smil")
            return El::Smil;
        break;
    case 6:
        if (name == "region")
            return El::Region;
        if (name == "layout")
            return El::Layout;
        if (name == "switch")
            return El::Switch;
        break;
    case 11:
        if (name == "root-layout")
            return El::RootLayout;
        break;
    default:
        break;
    }
    for (const MediaTag& m : kMediaTags) {
        if (name == m.tag) {
            media = m.kind;
            return El::Media;
        }
    }
    return El::Other;
}

// The attributes the reader knows.
enum class Key {
    Other,
    Name,
    Content,
    Type,
    Width,
    Height,
    BackgroundColor,
    Id,
    Left,
    Top,
    Fit,
    ZIndex,
    Href,
    Show,
    Src,
    Region,
    Dur,
    ClipBegin,
    ClipEnd,
};

constexpr std::pair<const char*, Key> kKeys[] = {
    {"src", Key::Src},
    {"region", Key::Region},
    {"dur", Key::Dur},
    {"clip-begin", Key::ClipBegin},
    {"clip-end", Key::ClipEnd},
    {"href", Key::Href},
    {"show", Key::Show},
    {"id", Key::Id},
    {"left", Key::Left},
    {"top", Key::Top},
    {"width", Key::Width},
    {"height", Key::Height},
    {"fit", Key::Fit},
    {"z-index", Key::ZIndex},
    {"background-color", Key::BackgroundColor},
    {"name", Key::Name},
    {"content", Key::Content},
    {"type", Key::Type},
};

// An attribute as the parser hands it over.
struct Attr {
    const xmlChar* local = nullptr;
    const xmlChar* prefix = nullptr;
    Key key = Key::Other; // Other for every name with a prefix
    std::string_view value;
};

// "prefix:name" or "name".
std::string NameOf(const Attr& a) {
    return a.prefix ? Cat({View(a.prefix), ":", View(a.local)}) : std::string(View(a.local));
}

// Where the children of an open element go.
enum class In {
    Smil,   // the root: head and body
    Head,   // meta, layout
    Layout, // root-layout, region
    Body,   // the Body, a sequence, a parallel group or an anchor: body elements
    Leaf,   // an element that takes no children (meta, root-layout, region, a clip)
    Switch, // its first child element is read as the switch's parent reads it
};

struct Frame {
    In in;
    // The element's name, for the report: the parser's own copy, which lasts as long as the
    // parse (elements with a prefix never open a frame).
    std::string_view name;
    NodeId node = kNoNode;
    bool inAnchor = false;
    // Switch: how its parent reads it, its line and whether its first child was taken.
    In outer = In::Smil;
    int line = 0;
    bool taken = false;
    // Body: the line of an error comment whose anchor is not known yet, or 0.
    int pendingError = 0;
};

class Reader {
  public:
    Reader(PresentationTree& tree, ImportedScript& script) : tree_(tree), script_(script) {}

    // nextPiece gives the next piece of the script (empty at its end), or false with a
    // message when the input cannot be read.
    using PieceSource = std::function<bool(std::string_view&, std::string&)>;
    // sizeHint: the script's length in bytes, for the room the tree is given up front.
    SmilReadResult Parse(const PieceSource& nextPiece, uint64_t sizeHint);

    // SAX entry points.
    void StartElement(xmlParserCtxtPtr ctxt, const xmlChar* localname, const xmlChar* prefix,
                      int nbAttributes, const xmlChar** attributes);
    void EndElement();
    void Characters(xmlParserCtxtPtr ctxt, std::string_view text);
    void Comment(xmlParserCtxtPtr ctxt, std::string_view text);
    void ProcessingInstruction(xmlParserCtxtPtr ctxt, std::string_view target);
    void Error(const xmlError& e);
    void EntityDeclared(xmlParserCtxtPtr ctxt, std::string_view name, int type);

  private:
    void Report(int line, std::string text);
    void ReportAttribute(int line, const Attr& a, std::string_view reason = {});
    void ReportAttributes(int line, const std::vector<Attr>& attrs);
    void FlushText();
    void Skip() { ++skipDepth_; }
    void ResolvePendingError(Frame& f);

    void ReadMeta(int line, const std::vector<Attr>& attrs);
    bool ReadLayout(int line, const std::vector<Attr>& attrs);
    void ReadRootLayout(int line, const std::vector<Attr>& attrs);
    void ReadRegion(int line, const std::vector<Attr>& attrs);
    void ReadBodyElement(int line, El el, NodeKind media, std::string_view name,
                         const std::vector<Attr>& attrs, const Frame& parent);
    NodeId ReadClip(int line, NodeKind kind, NodeId parent, const std::vector<Attr>& attrs);
    std::optional<uint32_t> ReadClipTime(int line, const Attr& a);
    bool ReadRegionLength(int line, const Attr& a, uint32_t base, bool haveBase, uint32_t& out);
    void BodyComment(Frame& f, int line, std::string_view text);
    // The parser keeps one copy of every name in its dictionary, so that a name the reader
    // knows is found by its address; the dictionary's copies are looked up once.
    void InternNames(xmlDictPtr dict);
    Key KeyOf(const xmlChar* local) const {
        for (const auto& [name, key] : keys_)
            if (name == local)
                return key;
        return Key::Other;
    }
    El ElementOf(const xmlChar* local, NodeKind& media) const {
        for (const auto& e : elements_) {
            if (e.name == local) {
                media = e.media;
                return e.el;
            }
        }
        return Classify(View(local), media);
    }
    // Appends a node, expanded as every node of a loaded presentation is.
    NodeId Add(NodeId parent, PresentationNode node) {
        // Beyond the room reserved the tree's storage moves: the room made ready goes first.
        // (The reader only appends, so the node count is the slots in use.)
        if (prefault_ && tree_.NodeCount() >= reserved_)
            prefault_.reset();
        const NodeId id = tree_.AppendChild(parent, std::move(node));
        tree_.SetExpanded(id, true);
        return id;
    }

    PresentationTree& tree_;
    ImportedScript& script_;
    std::unique_ptr<Prefault> prefault_; // the tree's room made ready while the parser reads
    size_t reserved_ = 0;                // the nodes the tree has room for
    xmlParserCtxtPtr ctxt_ = nullptr;
    SmilReadResult result_;
    size_t unlisted_ = 0; // report lines beyond kMaxReportLines
    std::vector<Frame> frames_;
    std::vector<std::pair<const xmlChar*, Key>> keys_;
    struct InternedElement {
        const xmlChar* name;
        El el;
        NodeKind media;
    };
    std::vector<InternedElement> elements_;
    size_t skipDepth_ = 0; // open elements left out with their content
    std::vector<Attr> attrs_;
    bool rootSeen_ = false;
    bool headOrBodySeen_ = false;
    bool headerCommentsReported_ = false;
    bool bodySeen_ = false;
    bool rootLayoutSeen_ = false;
    bool baseSeen_ = false;
    bool titleSeen_ = false, subjectSeen_ = false, authorSeen_ = false;
    // The base address is a remote one: clip sources are then written as they stand.
    bool remoteScript_ = false;
    int scriptBlockLeft_ = 0; // comments still to come of the closing verbose block
    NodeId header_ = kNoNode;
    NodeId body_ = kNoNode;
    // A run of text that has no place, reported as one line when it ends.
    bool textOpen_ = false;
    int textLine_ = 0;
    std::string textSample_;
    std::string fatal_;    // the first fatal error of the parser
    std::string ownError_; // a failure found by the reader itself (no smil root)
};

// The line of the '<' that opened the element being reported: the parser calls back at the
// end of the start tag, so the line breaks inside the tag are counted back.
int StartTagLine(xmlParserCtxtPtr ctxt) {
    const xmlParserInputPtr in = ctxt->input;
    if (!in || !in->cur)
        return ctxt->input ? ctxt->input->line : 0;
    int line = in->line;
    for (const xmlChar* p = in->cur; p > in->base;) {
        --p;
        if (*p == '<')
            break;
        if (*p == '\n')
            --line;
    }
    return std::max(line, 1);
}

int CurrentLine(xmlParserCtxtPtr ctxt) {
    return ctxt->input ? ctxt->input->line : 0;
}

int LinesIn(std::string_view s) {
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

void Reader::Report(int line, std::string text) {
    if (result_.report.size() >= kMaxReportLines) {
        ++unlisted_;
        return;
    }
    if (line == kThisTag)
        line = StartTagLine(ctxt_);
    result_.report.push_back("line " + std::to_string(line) + ": " + std::move(text));
}

void Reader::ReportAttribute(int line, const Attr& a, std::string_view reason) {
    std::string s = "attribute ";
    s += NameOf(a);
    s += "=\"";
    s += Shown(a.value);
    s += "\" left out";
    if (!reason.empty()) {
        s += ": ";
        s += reason;
    }
    Report(line, std::move(s));
}

void Reader::ReportAttributes(int line, const std::vector<Attr>& attrs) {
    for (const Attr& a : attrs)
        ReportAttribute(line, a);
}

void Reader::FlushText() {
    if (!textOpen_)
        return;
    textOpen_ = false;
    Report(textLine_, "text \"" + Shown(Trim(textSample_)) + "\" left out");
    textSample_.clear();
}

void Reader::ResolvePendingError(Frame& f) {
    if (f.pendingError == 0)
        return;
    Report(f.pendingError, "an anchor without reference ended here; the elements it held cannot "
                           "be told from the others and stay where they stand");
    f.pendingError = 0;
}

void Reader::StartElement(xmlParserCtxtPtr ctxt, const xmlChar* localname, const xmlChar* prefix,
                          int nbAttributes, const xmlChar** attributes) {
    FlushText();
    if (skipDepth_ > 0) {
        ++skipDepth_;
        return;
    }
    std::string prefixed;
    std::string_view name = View(localname);
    if (prefix) {
        prefixed = Cat({View(prefix), ":", name});
        name = prefixed;
    }

    attrs_.resize(static_cast<size_t>(nbAttributes));
    for (int i = 0; i < nbAttributes; ++i) {
        const xmlChar** a = attributes + 5 * i;
        Attr& attr = attrs_[static_cast<size_t>(i)];
        attr.local = a[0];
        attr.prefix = a[1];
        attr.value =
            std::string_view(reinterpret_cast<const char*>(a[3]), static_cast<size_t>(a[4] - a[3]));
        attr.key = a[1] ? Key::Other : KeyOf(a[0]);
    }

    if (!rootSeen_) {
        rootSeen_ = true;
        if (prefix || View(localname) != "smil") {
            ownError_ = "not a SMIL script: the root element is <" + Shown(name) + ">, not <smil>";
            xmlStopParser(ctxt);
            return;
        }
        ReportAttributes(StartTagLine(ctxt), attrs_);
        frames_.push_back(Frame{In::Smil, name});
        return;
    }

    if (frames_.empty()) {
        Skip(); // nothing follows the root element in a well-formed file
        return;
    }
    Frame& top = frames_.back();
    In in = top.in;
    const Frame* parent = &top;
    if (in == In::Switch) {
        if (top.taken) {
            Skip(); // the switch is read as its first child only
            return;
        }
        top.taken = true;
        Report(top.line, "<switch> imported as its first child");
        in = top.outer;
    }
    // The line is counted only when something is reported.
    const int line = kThisTag;
    if (in == In::Body)
        ResolvePendingError(frames_.back());

    NodeKind media = NodeKind::Text;
    const El el = prefix ? El::Other : ElementOf(localname, media);
    auto leftOut = [&] {
        Report(line, Cat({"<", Shown(name), "> in <", parent->name, "> left out"}));
        Skip();
    };
    auto pushSwitch = [&](In outer) {
        ReportAttributes(line, attrs_);
        Frame f = *parent;
        f.in = In::Switch;
        f.name = "switch";
        f.outer = outer;
        f.line = StartTagLine(ctxt);
        f.taken = false;
        f.pendingError = 0;
        frames_.push_back(std::move(f));
    };

    switch (in) {
    case In::Smil:
        if (el == El::Head) {
            headOrBodySeen_ = true;
            ReportAttributes(line, attrs_);
            frames_.push_back(Frame{In::Head, name});
        } else if (el == El::Body) {
            headOrBodySeen_ = true;
            if (bodySeen_)
                Report(line, "second <body> imported after the first");
            bodySeen_ = true;
            ReportAttributes(line, attrs_);
            Frame f{In::Body, name};
            f.node = body_;
            frames_.push_back(std::move(f));
        } else if (el == El::Switch) {
            pushSwitch(In::Smil);
        } else {
            leftOut();
        }
        break;
    case In::Head:
        if (el == El::Meta) {
            ReadMeta(line, attrs_);
            frames_.push_back(Frame{In::Leaf, name});
        } else if (el == El::Layout) {
            if (ReadLayout(line, attrs_))
                frames_.push_back(Frame{In::Layout, name});
            else
                Skip();
        } else if (el == El::Switch) {
            pushSwitch(In::Head);
        } else {
            leftOut();
        }
        break;
    case In::Layout:
        if (el == El::RootLayout) {
            ReadRootLayout(line, attrs_);
            frames_.push_back(Frame{In::Leaf, name});
        } else if (el == El::Region) {
            ReadRegion(line, attrs_);
            frames_.push_back(Frame{In::Leaf, name});
        } else if (el == El::Switch) {
            pushSwitch(In::Layout);
        } else {
            leftOut();
        }
        break;
    case In::Body:
        if (el == El::Seq || el == El::Par || el == El::A || el == El::Media) {
            const Frame copy = *parent; // the push below may move the parent
            ReadBodyElement(line, el, media, name, attrs_, copy);
        } else if (el == El::Switch) {
            pushSwitch(In::Body);
        } else {
            leftOut();
        }
        break;
    case In::Leaf:
    case In::Switch:
        leftOut();
        break;
    }
}

void Reader::EndElement() {
    FlushText();
    if (skipDepth_ > 0) {
        --skipDepth_;
        return;
    }
    if (frames_.empty())
        return;
    Frame& f = frames_.back();
    if (f.in == In::Body)
        ResolvePendingError(f);
    if (f.in == In::Switch && !f.taken)
        Report(f.line, "<switch> without children left out");
    frames_.pop_back();
}

void Reader::Characters(xmlParserCtxtPtr ctxt, std::string_view text) {
    if (skipDepth_ > 0)
        return;
    if (!textOpen_) {
        size_t first = 0;
        while (first < text.size() && IsBlank(text[first]))
            ++first;
        if (first == text.size())
            return;
        textOpen_ = true;
        textLine_ = CurrentLine(ctxt) - LinesIn(text.substr(first));
        text.remove_prefix(first);
    }
    if (textSample_.size() <= kShownBytes)
        textSample_.append(text.substr(0, kShownBytes + 1 - textSample_.size()));
}

void Reader::Comment(xmlParserCtxtPtr ctxt, std::string_view raw) {
    FlushText();
    if (skipDepth_ > 0)
        return;
    const int line = std::max(CurrentLine(ctxt) - LinesIn(raw), 1);
    const std::string_view text = Trim(raw);
    if (frames_.empty()) {
        Report(line, "comment left out");
        return;
    }
    Frame& f = frames_.back();
    if (f.in == In::Body) {
        BodyComment(f, line, text);
        return;
    }
    if (f.in == In::Smil) {
        if (!headOrBodySeen_) {
            // The date, the source and the description of a verbose script.
            if (!headerCommentsReported_)
                Report(line, "the comments before <head> (the date, source and description "
                             "of a verbose script) are not imported");
            headerCommentsReported_ = true;
            return;
        }
        // The closing block of a verbose script is written again by publishing.
        if (scriptBlockLeft_ > 0) {
            --scriptBlockLeft_;
            return;
        }
        if (text == kScriptBlock) {
            scriptBlockLeft_ = 2;
            return;
        }
    }
    Report(line, "comment left out");
}

void Reader::BodyComment(Frame& f, int line, std::string_view text) {
    if (text == kWarnEmptyAnchor && f.pendingError != 0) {
        // An anchor without reference and without children: the error, then the warning.
        f.pendingError = 0;
        Add(f.node, {NodeKind::Anchor, 0, std::string(kAnchorLabel)});
        return;
    }
    ResolvePendingError(f);
    if (text == kErrorNoReference) {
        if (f.inAnchor)
            Report(line, "comment left out: an anchor cannot lie inside an anchor");
        else
            f.pendingError = line;
        return;
    }
    if (text == kWarnEmptySequence) {
        Add(f.node, {NodeKind::Sequence, 0, FixedLabel(NodeKind::Sequence)});
    } else if (text == kWarnEmptyParallel) {
        Add(f.node, {NodeKind::Parallel, 0, FixedLabel(NodeKind::Parallel)});
    } else if (text == kWarnEmptyAnchor) {
        if (f.inAnchor)
            Report(line, "comment left out: an anchor cannot lie inside an anchor");
        else
            Add(f.node, {NodeKind::Anchor, 0, std::string(kUnknownReference)});
    } else {
        Report(line, "comment left out");
    }
}

void Reader::ProcessingInstruction(xmlParserCtxtPtr ctxt, std::string_view target) {
    FlushText();
    if (skipDepth_ > 0)
        return;
    Report(CurrentLine(ctxt), "processing instruction <?" + Shown(target) + "?> left out");
}

void Reader::EntityDeclared(xmlParserCtxtPtr ctxt, std::string_view name, int type) {
    if (type == XML_INTERNAL_GENERAL_ENTITY || type == XML_INTERNAL_PARAMETER_ENTITY)
        return;
    Report(CurrentLine(ctxt), "external entity \"" + Shown(name) + "\" is not read");
}

void Reader::Error(const xmlError& e) {
    if (e.code == XML_WAR_UNDECLARED_ENTITY) {
        // With a DTD outside the file (which is never read) an unknown entity is no error of
        // form; its reference is left out.
        FlushText();
        Report(e.line, "entity &" + Shown(View(reinterpret_cast<const xmlChar*>(e.str1))) +
                           "; left out: it is not declared in the file");
        return;
    }
    if (e.level != XML_ERR_FATAL || !fatal_.empty())
        return;
    // Some messages run over two lines ("Input is not proper UTF-8 ...\nBytes: ...").
    std::string message;
    for (char c : Trim(e.message ? e.message : "unknown error"))
        message += c == '\n' || c == '\r' ? ' ' : c;
    if (e.code == XML_ERR_ENTITY_LOOP)
        message = "entity references loop or expand beyond ten times the text that holds them";
    fatal_ = "not well-formed XML: line " + std::to_string(e.line) + ": " + message;
}

// --- head ---

void Reader::ReadMeta(int line, const std::vector<Attr>& attrs) {
    std::optional<std::string_view> name, content;
    for (const Attr& a : attrs) {
        if (a.key == Key::Name)
            name = a.value;
        else if (a.key == Key::Content)
            content = a.value;
        else
            ReportAttribute(line, a);
    }
    const std::string_view value = content.value_or(std::string_view());
    auto once = [&](bool& seen, std::string& field) {
        if (seen) {
            Report(line, "second <meta name=\"" + Shown(*name) + "\"> left out");
            return;
        }
        seen = true;
        field = std::string(value);
    };
    if (!name) {
        Report(line, "<meta> without name left out");
    } else if (*name == "generator") {
        // The program that wrote the script: nothing of the presentation.
    } else if (*name == "base") {
        if (baseSeen_) {
            Report(line, "second <meta name=\"base\"> left out");
            return;
        }
        baseSeen_ = true;
        if (IsFileUrl(value)) {
            script_.localBase = std::string(PathPartOfFileUrl(value));
        } else if (StartsWithIgnoreCase(value, "rtsp://")) {
            script_.remoteBase = std::string(value.substr(7));
            remoteScript_ = true;
        } else {
            script_.localBase = std::string(value);
        }
    } else if (*name == "title") {
        once(titleSeen_, script_.title);
    } else if (*name == "subject") {
        once(subjectSeen_, script_.subject);
    } else if (*name == "author") {
        once(authorSeen_, script_.author);
    } else {
        Report(line, "<meta name=\"" + Shown(*name) + "\"> left out");
    }
}

bool Reader::ReadLayout(int line, const std::vector<Attr>& attrs) {
    for (const Attr& a : attrs) {
        if (a.key == Key::Type && Trim(a.value) != "text/smil-basic-layout") {
            Report(line, "<layout type=\"" + Shown(a.value) + "\"> left out");
            return false;
        }
    }
    for (const Attr& a : attrs)
        if (a.key != Key::Type)
            ReportAttribute(line, a);
    return true;
}

void Reader::ReadRootLayout(int line, const std::vector<Attr>& attrs) {
    if (rootLayoutSeen_) {
        Report(line, "second <root-layout> left out");
        return;
    }
    rootLayoutSeen_ = true;
    for (const Attr& a : attrs) {
        if (a.key == Key::Width || a.key == Key::Height) {
            const Length l = ParseLength(a.value);
            uint32_t px = 0;
            if (l.form != LengthForm::Pixels || !RoundedScaled(l.value, 1, 1, px)) {
                ReportAttribute(line, a, "not a number of pixels");
                continue;
            }
            (a.key == Key::Width ? script_.player.width : script_.player.height) = px;
        } else if (a.key == Key::BackgroundColor) {
            if (auto c = ParseColorValue(a.value))
                script_.player.color = *c;
            else
                ReportAttribute(line, a, "not a colour");
        } else {
            ReportAttribute(line, a);
        }
    }
}

bool Reader::ReadRegionLength(int line, const Attr& a, uint32_t base, bool haveBase,
                              uint32_t& out) {
    const Length l = ParseLength(a.value);
    if (l.form == LengthForm::Invalid) {
        ReportAttribute(line, a, "not a number of pixels or a percentage");
        return false;
    }
    if (l.form == LengthForm::Percent && !haveBase) {
        ReportAttribute(line, a, "a percentage needs the root layout before the region");
        return false;
    }
    const bool fits = l.form == LengthForm::Percent ? RoundedScaled(l.value, base, 100, out)
                                                    : RoundedScaled(l.value, 1, 1, out);
    if (!fits) {
        ReportAttribute(line, a, "too large");
        return false;
    }
    return true;
}

void Reader::ReadRegion(int line, const std::vector<Attr>& attrs) {
    const auto id =
        std::find_if(attrs.begin(), attrs.end(), [](const Attr& a) { return a.key == Key::Id; });
    if (id == attrs.end() || id->value.empty()) {
        Report(line, "<region> without id left out");
        return;
    }
    CSmilRegion r;
    r.name = std::string(id->value);
    const PlayerAttributes& p = script_.player;
    for (const Attr& a : attrs) {
        if (a.key == Key::Id) {
            continue;
        } else if (a.key == Key::Left) {
            ReadRegionLength(line, a, p.width, rootLayoutSeen_, r.left);
        } else if (a.key == Key::Top) {
            ReadRegionLength(line, a, p.height, rootLayoutSeen_, r.top);
        } else if (a.key == Key::Width) {
            ReadRegionLength(line, a, p.width, rootLayoutSeen_, r.width);
        } else if (a.key == Key::Height) {
            ReadRegionLength(line, a, p.height, rootLayoutSeen_, r.height);
        } else if (a.key == Key::Fit) {
            const std::string_view fit = Trim(a.value);
            if (fit == "hidden")
                r.fit.clear(); // the empty fit means hidden
            else if (fit == "fill" || fit == "meet")
                r.fit = std::string(fit);
            else
                ReportAttribute(line, a, "not fill, meet or hidden");
        } else if (a.key == Key::ZIndex) {
            std::string_view v = Trim(a.value);
            if (!v.empty() && v[0] == '+')
                v.remove_prefix(1);
            int32_t z = 0;
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), z);
            if (v.empty() || ec != std::errc() || end != v.data() + v.size())
                ReportAttribute(line, a, "not a whole number");
            else
                r.zIndex = z;
        } else if (a.key == Key::BackgroundColor) {
            if (auto c = ParseColorValue(a.value))
                r.color = *c;
            else
                ReportAttribute(line, a, "not a colour");
        } else {
            ReportAttribute(line, a);
        }
    }
    Add(header_, {NodeKind::Region, 0, MakeRegionLabel(r.name, r.fit)});
    script_.regions.push_back(std::move(r));
}

// --- body ---

void Reader::ReadBodyElement(int line, El el, NodeKind media, std::string_view name,
                             const std::vector<Attr>& attrs, const Frame& parent) {
    if (el == El::Media) {
        const NodeId clip = ReadClip(line, media, parent.node, attrs);
        Frame f{In::Leaf, name};
        f.node = clip;
        frames_.push_back(std::move(f));
        return;
    }
    Frame f{In::Body, name};
    f.inAnchor = parent.inAnchor;
    if (el == El::A) {
        std::optional<std::string_view> href;
        for (const Attr& a : attrs) {
            if (a.key == Key::Href)
                href = a.value;
            else if (a.key == Key::Show && Trim(a.value) == "replace")
                continue; // what every link does here
            else
                ReportAttribute(line, a);
        }
        if (parent.inAnchor) {
            // Anchors do not nest: the inner one gives its children to the outer one.
            Report(line, "<a" + (href ? " href=\"" + Shown(*href) + "\"" : std::string()) +
                             "> inside an anchor left out; its children are kept");
            f.node = parent.node;
        } else {
            if (href && *href == kAnchorLabel)
                Report(line, "<a href=\"Anchor\"> reads as an anchor without reference");
            std::string label(href ? *href : kAnchorLabel);
            f.node = Add(parent.node, {NodeKind::Anchor, 0, std::move(label)});
            f.inAnchor = true;
        }
    } else {
        ReportAttributes(line, attrs);
        const NodeKind kind = el == El::Seq ? NodeKind::Sequence : NodeKind::Parallel;
        f.node = Add(parent.node, {kind, 0, FixedLabel(kind)});
    }
    frames_.push_back(std::move(f));
}

std::optional<uint32_t> Reader::ReadClipTime(int line, const Attr& a) {
    std::string_view v = Trim(a.value);
    if (StartsWithIgnoreCase(v, "smpte")) {
        ReportAttribute(line, a, "only npt clock values are read");
        return std::nullopt;
    }
    if (StartsWithIgnoreCase(v, "npt="))
        v.remove_prefix(4);
    const std::optional<uint64_t> ms = ParseClockValue(v);
    if (!ms) {
        ReportAttribute(line, a, "not a clock value");
        return std::nullopt;
    }
    const uint64_t max = uint64_t{kMaxClipUnits} * 100;
    if (*ms > max) {
        Report(line, "attribute " + NameOf(a) + "=\"" + Shown(a.value) + "\" held at " +
                         SecondsText(max));
        return static_cast<uint32_t>(max);
    }
    if (*ms % 100 != 0)
        Report(line, "attribute " + NameOf(a) + "=\"" + Shown(a.value) + "\" kept as " +
                         SecondsText(*ms));
    return static_cast<uint32_t>(*ms);
}

NodeId Reader::ReadClip(int line, NodeKind kind, NodeId parent, const std::vector<Attr>& attrs) {
    std::string_view src, region;
    uint32_t data = 0;
    const bool timed = IsTimedClip(kind);
    for (const Attr& a : attrs) {
        if (a.key == Key::Src) {
            src = a.value;
        } else if (a.key == Key::Region) {
            region = a.value;
        } else if (a.key == Key::Dur && timed) {
            const std::optional<uint64_t> ms = ParseClockValue(a.value);
            if (!ms) {
                ReportAttribute(line, a, "not a clock value");
            } else if (*ms > kMaxDuration) {
                Report(line, "attribute dur=\"" + Shown(a.value) + "\" held at " +
                                 SecondsText(kMaxDuration));
                data = static_cast<uint32_t>(kMaxDuration);
            } else {
                data = static_cast<uint32_t>(*ms);
            }
        } else if ((a.key == Key::ClipBegin || a.key == Key::ClipEnd) && !timed) {
            if (const std::optional<uint32_t> ms = ReadClipTime(line, a))
                data = a.key == Key::ClipBegin ? WithClipBegin(data, *ms) : WithClipEnd(data, *ms);
        } else {
            ReportAttribute(line, a);
        }
    }
    const std::string_view location =
        IsFileUrl(src) && !remoteScript_ ? PathPartOfFileUrl(src) : src;
    // A label is the region, " - " and the location: a separator of either's own would read
    // back as another region.
    if (region.empty() && location.find(kClipSeparator) != std::string_view::npos)
        Report(line, "src=\"" + Shown(location) +
                         "\" holds \" - \": the clip reads its front as "
                         "the region");
    else if (region.find(kClipSeparator) != std::string_view::npos)
        Report(line, "region=\"" + Shown(region) +
                         "\" holds \" - \": the clip reads its rest "
                         "as part of the location");
    return Add(parent, {kind, data, MakeClipLabel(region, location)});
}

// --- the parse ---

void Reader::InternNames(xmlDictPtr dict) {
    auto intern = [&](std::string_view name) {
        return xmlDictLookup(dict, reinterpret_cast<const xmlChar*>(name.data()),
                             static_cast<int>(name.size()));
    };
    for (const auto& [name, key] : kKeys)
        keys_.emplace_back(intern(name), key);
    // The body's elements first: they are the most of any script.
    for (const char* name : {"seq", "par", "a", "textstream", "ref", "video", "audio", "animation",
                             "img", "text", "switch"}) {
        NodeKind media = NodeKind::Text;
        const El el = Classify(name, media);
        elements_.push_back({intern(name), el, media});
    }
}

std::once_flag gLibxmlInit;

SmilReadResult Reader::Parse(const PieceSource& nextPiece, uint64_t sizeHint) {
    std::call_once(gLibxmlInit, [] { xmlInitParser(); });

    tree_.Clear();
    script_ = ImportedScript{};
    // A clip takes a line of some 60 to 100 bytes; room for one node in every 48 bytes spares
    // the tree's growth steps, which would move every node made so far. The room of one node
    // in every 96 bytes, with some 40 label bytes each, is made ready while the parser reads.
    const size_t room =
        static_cast<size_t>(std::min<uint64_t>(sizeHint / 48, kMaxReservedNodes)) + 4;
    prefault_ = tree_.ReserveAhead(room, room * 20, room / 2);
    reserved_ = room;
    BuildInitialTree(tree_);
    header_ = GetHeaderNode(tree_);
    body_ = GetBodyNode(tree_);

    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    xmlSAXVersion(&sax, 2);
    // The DTD's own declarations are kept (so that internal entities expand), but nothing
    // outside the file is ever read: no external subset, no external entity.
    sax.externalSubset = nullptr;
    sax.resolveEntity = nullptr;
    sax.unparsedEntityDecl = nullptr;
    sax.entityDecl = [](void* ctx, const xmlChar* name, int type, const xmlChar* publicId,
                        const xmlChar* systemId, xmlChar* content) {
        auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
        ReaderOf(ctx).EntityDeclared(ctxt, View(name), type);
        if (type == XML_INTERNAL_GENERAL_ENTITY || type == XML_INTERNAL_PARAMETER_ENTITY)
            xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
    };
    sax.startElement = nullptr;
    sax.endElement = nullptr;
    sax.startElementNs = [](void* ctx, const xmlChar* localname, const xmlChar* prefix,
                            const xmlChar*, int, const xmlChar**, int nbAttributes, int,
                            const xmlChar** attributes) {
        ReaderOf(ctx).StartElement(static_cast<xmlParserCtxtPtr>(ctx), localname, prefix,
                                   nbAttributes, attributes);
    };
    sax.endElementNs = [](void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        ReaderOf(ctx).EndElement();
    };
    auto characters = [](void* ctx, const xmlChar* ch, int len) {
        ReaderOf(ctx).Characters(static_cast<xmlParserCtxtPtr>(ctx), View(ch, len));
    };
    sax.characters = characters;
    sax.ignorableWhitespace = characters;
    sax.cdataBlock = characters;
    sax.comment = [](void* ctx, const xmlChar* value) {
        ReaderOf(ctx).Comment(static_cast<xmlParserCtxtPtr>(ctx), View(value));
    };
    sax.processingInstruction = [](void* ctx, const xmlChar* target, const xmlChar*) {
        ReaderOf(ctx).ProcessingInstruction(static_cast<xmlParserCtxtPtr>(ctx), View(target));
    };
    sax.reference = nullptr;
    sax.warning = nullptr;
    sax.error = nullptr;
    sax.fatalError = nullptr;
    // The error record's constness differs between libxml2 versions.
    sax.serror = [](void* ctx, auto* error) {
        auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
        if (ctxt && ctxt->_private && error)
            ReaderOf(ctx).Error(*error);
    };

    // XML_PARSE_HUGE is not given: it would lift the bound on entity expansion.
    const int options = XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_BIG_LINES;
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> ctxt(
        xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr), [](xmlParserCtxtPtr c) {
            if (c->myDoc)
                xmlFreeDoc(c->myDoc);
            c->myDoc = nullptr;
            xmlFreeParserCtxt(c);
        });
    if (!ctxt) {
        result_.error = "the XML parser cannot be set up";
        return result_;
    }
    ctxt->_private = this;
    ctxt_ = ctxt.get();
    xmlCtxtUseOptions(ctxt.get(), options);
    InternNames(ctxt->dict);

    std::string readError;
    bool anyContent = false;
    while (true) {
        std::string_view piece;
        if (!nextPiece(piece, readError))
            break;
        const bool last = piece.empty();
        anyContent = anyContent || piece.find_first_not_of(" \t\r\n") != std::string_view::npos;
        if (xmlParseChunk(ctxt.get(), piece.data(), static_cast<int>(piece.size()), last ? 1 : 0) !=
                0 ||
            ctxt->disableSAX || last)
            break;
    }
    FlushText();
    prefault_.reset();

    if (!readError.empty()) {
        result_.error = readError;
    } else if (!anyContent) {
        // The parser's own words for an input of nothing but blanks are "Extra content at
        // the end of the document".
        result_.error = "not well-formed XML: line 1: the script is empty";
    } else if (!ownError_.empty()) {
        result_.error = ownError_;
    } else if (!fatal_.empty() || !ctxt->wellFormed) {
        result_.error = fatal_.empty() ? "not well-formed XML" : fatal_;
    } else if (!rootSeen_) {
        result_.error = "not a SMIL script: it holds no element";
    } else {
        result_.ok = true;
        if (unlisted_ > 0)
            result_.report.push_back("... and " + std::to_string(unlisted_) +
                                     " more lines like these");
    }
    return result_;
}

} // namespace

// ---------------------------------------------------------------------------------------

std::optional<uint64_t> ParseClockValue(std::string_view text) {
    const std::string_view s = Trim(text);
    if (s.empty())
        return std::nullopt;
    if (s.find(':') != std::string_view::npos) {
        // [hours ":"] minutes ":" seconds ["." fraction]
        std::array<std::string_view, 3> parts;
        size_t n = 0;
        std::string_view rest = s;
        while (true) {
            const size_t colon = rest.find(':');
            if (n == parts.size())
                return std::nullopt;
            parts[n++] = rest.substr(0, colon);
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
        if (n < 2)
            return std::nullopt;
        uint64_t hours = 0, minutes = 0, seconds = 0;
        std::string_view m = parts[n - 2];
        if (n == 3) {
            Decimal h;
            if (parts[0].empty() || ReadDecimal(parts[0], h) != parts[0].size() ||
                !h.fraction.empty())
                return std::nullopt;
            hours = h.whole;
        }
        // Minutes take one or two digits ("1:30"), seconds exactly two.
        if (m.size() == 1 && IsDigit(m[0]))
            minutes = static_cast<uint64_t>(m[0] - '0');
        else if (!ReadSexagesimal(m, minutes))
            return std::nullopt;
        const std::string_view sec = parts[n - 1];
        Decimal sd;
        if (sec.size() < 2 || !ReadSexagesimal(sec.substr(0, 2), seconds))
            return std::nullopt;
        if (sec.size() > 2) {
            if (ReadDecimal(sec, sd) != sec.size())
                return std::nullopt;
        }
        sd.whole = 0;
        const uint64_t whole = SaturatingAdd(
            SaturatingMul(SaturatingAdd(SaturatingMul(hours, 60), minutes), 60), seconds);
        return SaturatingAdd(SaturatingMul(whole, 1000), ToMilliseconds(sd, 1000));
    }
    Decimal d;
    const size_t used = ReadDecimal(s, d);
    if (used == 0)
        return std::nullopt;
    const std::string_view metric = s.substr(used);
    uint64_t unit = 0;
    if (metric.empty() || metric == "s")
        unit = 1000;
    else if (metric == "ms")
        unit = 1;
    else if (metric == "min")
        unit = 60000;
    else if (metric == "h")
        unit = 3600000;
    else
        return std::nullopt;
    return ToMilliseconds(d, unit);
}

std::optional<ColorValue> ParseColorValue(std::string_view text) {
    const std::string_view s = Trim(text);
    if (!s.empty() && s[0] == '#') {
        const std::string_view hex = s.substr(1);
        if (hex.size() != 3 && hex.size() != 6)
            return std::nullopt;
        uint32_t rgb = 0;
        for (char c : hex) {
            const int d = HexDigit(c);
            if (d < 0)
                return std::nullopt;
            rgb = (rgb << (hex.size() == 3 ? 8 : 4)) | static_cast<uint32_t>(d);
            if (hex.size() == 3)
                rgb |= static_cast<uint32_t>(d) << 4; // #F80 is #FF8800
        }
        return FromRgb(rgb);
    }
    for (const NamedColor& c : kColorNames)
        if (EqualsIgnoreCase(s, c.name))
            return FromRgb(c.rgb);
    return std::nullopt;
}

bool IsFileUrl(std::string_view text) {
    return StartsWithIgnoreCase(text, "file://");
}

std::string PathOfFileUrl(std::string_view url) {
    return std::string(PathPartOfFileUrl(url));
}

SmilReadResult ReadSmilScript(std::string_view text, PresentationTree& tree,
                              ImportedScript& script) {
    Reader reader(tree, script);
    const uint64_t size = text.size();
    return reader.Parse(
        [&](std::string_view& piece, std::string&) {
            piece = text.substr(0, std::min(kFilePiece, text.size()));
            text.remove_prefix(piece.size());
            return true;
        },
        size);
}

SmilReadResult ReadSmilScriptFile(const std::string& path, PresentationTree& tree,
                                  ImportedScript& script) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) {
        SmilReadResult r;
        r.error = std::string("cannot read the file: ") + std::strerror(errno);
        return r;
    }
    Reader reader(tree, script);
    std::string buffer(kFilePiece, '\0');
    struct stat st {};
    const uint64_t size =
        ::fstat(::fileno(f.get()), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    return reader.Parse(
        [&](std::string_view& piece, std::string& error) {
            const size_t n = std::fread(buffer.data(), 1, buffer.size(), f.get());
            if (n == 0 && std::ferror(f.get())) {
                error = std::string("cannot read the file: ") + std::strerror(errno);
                return false;
            }
            piece = std::string_view(buffer.data(), n);
            return true;
        },
        size);
}

void ApplyImportedScript(CKelvaneDoc& doc, PresentationTree& tree, const ImportedScript& script) {
    doc.OnNewDocument();
    RegionList regions;
    for (const CSmilRegion& r : script.regions)
        regions.AddRegion(r);
    doc.ReplaceRegions(regions);
    doc.SetPlayer(script.player);
    doc.SetBaseAddressesRaw(script.localBase, script.remoteBase);
    SummaryTexts texts = doc.GetSummaryTexts();
    texts.title = script.title;
    texts.subject = script.subject;
    texts.author = script.author;
    doc.SetSummaryTexts(texts);
    // The tree last: whoever shows it rebuilds it with the regions already in place.
    doc.Tree().Swap(tree);
    doc.SetModifiedFlag(true);
}

} // namespace kelvane
