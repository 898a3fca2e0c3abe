#include "script/smil_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/clock.h"
#include "base/utf8.h"
#include "model/labels.h"
#include "model/large_pages.h"
#include "model/tree_ops.h"

namespace kelvane {

namespace {

constexpr std::string_view kSpaces =
    "                                                                        "; // 72 blanks
static_assert(kSpaces.size() == SmilWriter::kMaxIndent);

constexpr std::string_view kErrorNoReference = "Error: Hyperlink without reference";
constexpr std::string_view kWarnEmptySequence = "Warning: Empty Sequence container";
constexpr std::string_view kWarnEmptyParallel = "Warning: Empty Parallel Elements container";
constexpr std::string_view kWarnEmptyAnchor = "Warning: Empty Anchor container";

// Byte index of the character after the one at i. Texts are UTF-8; a byte that does not
// start a well-formed sequence counts as one character of its own.
size_t NextChar(std::string_view s, size_t i) {
    const size_t len = Utf8SequenceLength(s, i);
    return i + (len == 0 ? 1 : len);
}

// Byte offset of character number k of s (s.size() when s is shorter); *counted receives
// the number of characters actually passed.
size_t CharOffset(std::string_view s, size_t k, size_t* counted = nullptr) {
    size_t i = 0, n = 0;
    while (n < k && i < s.size()) {
        i = NextChar(s, i);
        ++n;
    }
    if (counted)
        *counted = n;
    return i;
}

void AppendUnsigned(std::string& out, uint64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void AppendSigned(std::string& out, int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// The bytes an attribute value writes differently: 1 for the four entities, 2 for the
// backslash, which an address writes as a slash. One table look-up per byte keeps the scan
// of the long runs that need no change short.
constexpr std::array<unsigned char, 256> kAttributeBytes = [] {
    std::array<unsigned char, 256> t{};
    t['&'] = t['<'] = t['>'] = t['"'] = 1;
    t['\\'] = 2;
    return t;
}();

// The first byte at or after i that an attribute value writes differently, or the size.
size_t FindAttributeByte(std::string_view value, size_t i, unsigned char wanted) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
    const size_t n = value.size();
    while (i < n && !(kAttributeBytes[bytes[i]] & wanted))
        ++i;
    return i;
}

// --- Writing clip elements into room known to be large enough ---
// The body of a large script is mostly clip lines of a hundred bytes each. They are written
// straight into the script's storage through a pointer, with the room for the longest line
// a label can give reserved first: a dozen appends of a few bytes each would cost more than
// the line itself.

// The most bytes an attribute value of n bytes takes escaped ("&quot;" for one byte).
constexpr size_t EscapedBound(size_t n) {
    return 6 * n;
}

char* Put(char* p, std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

// The entity or, for a backslash, the slash a byte marked in kAttributeBytes is written as.
char* PutChanged(char* p, char c) {
    switch (c) {
    case '&':
        return Put(p, "&amp;");
    case '<':
        return Put(p, "&lt;");
    case '>':
        return Put(p, "&gt;");
    case '"':
        return Put(p, "&quot;");
    default:
        *p = '/';
        return p + 1; // the backslash of an address
    }
}

// value escaped for an attribute; with slashes, backslashes become slashes.
char* PutAttributeText(char* p, std::string_view value, bool slashes) {
    const unsigned char wanted = slashes ? 3 : 1;
    for (const char c : value) {
        if (kAttributeBytes[static_cast<unsigned char>(c)] & wanted)
            p = PutChanged(p, c);
        else
            *p++ = c;
    }
    return p;
}

// The most bytes PutSecondsAttribute writes after its name: ten digits, the tenths and the
// closing "s\"".
constexpr size_t kSecondsBound = 10 + 4;

// A time attribute in seconds with one digit of tenths: 1500 ms as name + "1.5s\"".
char* PutSecondsAttribute(char* p, std::string_view name, uint32_t ms) {
    p = Put(p, name);
    // Clip times are mostly below a quarter of an hour: up to three digits go directly.
    const uint32_t whole = ms / 1000u;
    if (whole < 10u) {
        *p++ = static_cast<char>('0' + whole);
    } else if (whole < 100u) {
        *p++ = static_cast<char>('0' + whole / 10u);
        *p++ = static_cast<char>('0' + whole % 10u);
    } else if (whole < 1000u) {
        *p++ = static_cast<char>('0' + whole / 100u);
        *p++ = static_cast<char>('0' + whole / 10u % 10u);
        *p++ = static_cast<char>('0' + whole % 10u);
    } else {
        p = std::to_chars(p, p + 10, whole).ptr;
    }
    *p++ = '.';
    *p++ = static_cast<char>('0' + (ms / 100u) % 10u);
    *p++ = 's';
    *p++ = '"';
    return p;
}

// Appends value escaped for an attribute; with slashes, backslashes become slashes first.
void AppendAttributeText(std::string& out, std::string_view value, bool slashes) {
    // A character XML cannot hold is written as U+FFFD, so that the script stays well-formed.
    if (FindNonXmlText(value) != std::string_view::npos) {
        const std::string valid = ValidXmlText(value);
        AppendAttributeText(out, valid, slashes);
        return;
    }
    const unsigned char wanted = slashes ? 3 : 1;
    size_t run = 0; // start of the run of bytes that need no change
    for (size_t i = FindAttributeByte(value, 0, wanted); i < value.size();
         i = FindAttributeByte(value, run, wanted)) {
        const char* rep = nullptr;
        switch (value[i]) {
        case '&':
            rep = "&amp;";
            break;
        case '<':
            rep = "&lt;";
            break;
        case '>':
            rep = "&gt;";
            break;
        case '"':
            rep = "&quot;";
            break;
        default:
            rep = "/";
            break; // the backslash of an address
        }
        out.append(value.data() + run, i - run);
        out += rep;
        run = i + 1;
    }
    out.append(value.data() + run, value.size() - run);
}

// A location whose first colon, at `colon`, ends a URL scheme of two or more characters
// ("http:", "rtsp:", "file:"): a single letter before the colon is a drive letter instead.
bool IsUrlSchemeAt(std::string_view location, size_t colon) {
    if (colon < 2)
        return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(location[0]))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        char c = location[i];
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// A local script names an absolute file location (one that holds a colon or begins with
// "/") by its file URL; a location that already is a URL stays as it is. The location is
// searched for its colon once.
bool NeedsFileUrl(std::string_view location, size_t colon, bool remote) {
    if (remote || location.empty())
        return false;
    // A scheme begins with a letter, so a location beginning with "/" never has one.
    if (location.front() == '/')
        return true;
    return colon != std::string_view::npos && !IsUrlSchemeAt(location, colon);
}

bool NeedsFileUrl(std::string_view location, bool remote) {
    return NeedsFileUrl(location, location.find(':'), remote);
}

bool IsLeadingSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The start of a clip's element up to the opening quote of its src attribute, by kind 9 to
// 15. Each is padded to the same width, so that it is copied as one fixed-size block.
struct ElementStart {
    char text[24];
    uint8_t size;
};
constexpr size_t kElementStartWidth = sizeof ElementStart{}.text;

constexpr ElementStart MakeElementStart(std::string_view s) {
    ElementStart e{};
    for (size_t i = 0; i < s.size(); ++i)
        e.text[i] = s[i];
    e.size = static_cast<uint8_t>(s.size());
    return e;
}

constexpr std::array<ElementStart, 7> kElementStarts = {
    MakeElementStart("<textstream src=\""), // RealText
    MakeElementStart("<ref src=\""),        // RealPix
    MakeElementStart("<video src=\""),      // RealMedia
    MakeElementStart("<audio src=\""),      // RealAudio
    MakeElementStart("<animation src=\""),  // Flash
    MakeElementStart("<img src=\""),        // Image
    MakeElementStart("<text src=\""),       // Text
};

const ElementStart* FindElementStart(NodeKind k) {
    if (!IsClip(k))
        return nullptr;
    return &kElementStarts[static_cast<size_t>(static_cast<int32_t>(k) - 9)];
}

// The offset of a clip label's first " - ", or npos.
size_t FindClipSeparator(std::string_view label) {
    // Region names are short, so the blank of the separator comes early; a plain loop is
    // quicker here than a library search with its call and set-up.
    const char* s = label.data();
    const size_t n = label.size();
    for (size_t i = 0; i + 2 < n; ++i)
        if (s[i] == ' ' && s[i + 1] == '-' && s[i + 2] == ' ')
            return i;
    return std::string_view::npos;
}

// Copies n <= 64 bytes with a few fixed-size moves, reading nothing outside the source.
inline char* CopyRun(char* d, const char* s, size_t n) {
    if (n >= 32) {
        std::memcpy(d, s, 32);
        std::memcpy(d + n - 32, s + n - 32, 32);
    } else if (n >= 16) {
        std::memcpy(d, s, 16);
        std::memcpy(d + n - 16, s + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 4, s + n - 4, 4);
    } else if (n > 0) {
        d[0] = s[0];
        d[n / 2] = s[n / 2];
        d[n - 1] = s[n - 1];
    }
    return d + n;
}

// The size bytes at src, each byte marked in `changed` written as its entity or, for a
// backslash, as a slash (the caller marks only the bytes it wants changed).
char* PutRuns(char* p, const char* src, size_t size, uint64_t changed) {
    size_t done = 0;
    while (changed != 0) {
        const size_t at = static_cast<size_t>(__builtin_ctzll(changed));
        changed &= changed - 1;
        p = PutChanged(CopyRun(p, src + done, at - done), src[at]);
        done = at + 1;
    }
    return CopyRun(p, src + done, size - done);
}

constexpr uint64_t ShiftDown(uint64_t bits, size_t n) {
    return n >= 64 ? 0 : bits >> n;
}

#if defined(__SSE2__)
// A clip label of 16 to 64 bytes is looked at in one pass of 16-byte comparisons, which
// gives a bit per byte for blanks, hyphens, colons, the entity bytes and backslashes; the
// separator, the colon and the runs to copy then follow from the bits. Other labels take
// the general path.
constexpr size_t kQuickLabelMin = 16;
constexpr size_t kQuickLabelMax = 64;

struct LabelBits {
    uint64_t blank = 0, hyphen = 0, colon = 0, entity = 0, backslash = 0;
    // Control characters and bytes beyond ASCII: the label may need U+FFFD somewhere.
    uint64_t special = 0;
};

LabelBits ScanLabel(std::string_view label) {
    LabelBits b;
    auto add = [&](size_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(label.data() + at));
        auto bits = [&](char c) {
            return static_cast<uint64_t>(static_cast<unsigned>(
                       _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)))))
                   << at;
        };
        b.blank |= bits(' ');
        b.hyphen |= bits('-');
        b.colon |= bits(':');
        b.entity |= bits('&') | bits('<') | bits('>') | bits('"');
        b.backslash |= bits('\\');
        // Signed bytes: below 0x20 are the control characters and every byte from 0x80 up.
        b.special |= static_cast<uint64_t>(static_cast<unsigned>(
                         _mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)))))
                     << at;
    };
    size_t at = 0;
    for (; at + 16 <= label.size(); at += 16)
        add(at);
    // The last piece ends at the label's end and overlaps the one before: its bits for the
    // bytes seen twice are the same.
    if (at < label.size())
        add(label.size() - 16);
    return b;
}
#endif

} // namespace

// ---------------------------------------------------------------------------------------
// Free helpers

void ToForwardSlashes(std::string& text) {
    std::replace(text.begin(), text.end(), '\\', '/');
}

std::string FileUrl(std::string_view path) {
    std::string s = (!path.empty() && path.front() == '/') ? "file://" : "file:///";
    s += path;
    return s;
}

void AppendEscaped(std::string& out, std::string_view value) {
    AppendAttributeText(out, value, false);
}

std::string EscapeAttribute(std::string_view value) {
    std::string s;
    s.reserve(value.size());
    AppendEscaped(s, value);
    return s;
}

std::string ToTextMode(std::string_view text) {
    std::string s;
    AppendTextMode(s, text);
    return s;
}

void AppendTextMode(std::string& out, std::string_view text) {
    // Exactly the room the converted text takes, so that a whole script is not given twice
    // its size.
    const size_t start = out.size();
    out.resize(start + text.size() +
               static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
    CopyInTextMode(text, out.data() + start);
}

size_t CopyInTextMode(std::string_view text, char* out) {
    const char* p = text.data();
    const char* const end = p + text.size();
    char* o = out;
    // Sixteen bytes at a time: a block is stored as it is, and where it holds an LF the LF's
    // place gets CR LF and the next block starts after it; the bytes stored beyond the CR LF
    // are overwritten by that block. A store ends at most at the bytes read so far plus the
    // LFs among them plus 16, which is within the converted text while 16 bytes or more are
    // left to read.
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), block);
        if (lfs == 0) {
            p += 16;
            o += 16;
            continue;
        }
        const unsigned at = static_cast<unsigned>(__builtin_ctz(lfs));
        o[at] = '\r';
        o[at + 1] = '\n';
        p += at + 1;
        o += at + 2;
    }
    for (; p < end; ++p) {
        if (*p == '\n')
            *o++ = '\r';
        *o++ = *p;
    }
    return static_cast<size_t>(o - out);
}

std::string_view InTextMode(std::string_view text, std::vector<char>& room) {
    if (room.size() < 2 * text.size())
        room.resize(2 * text.size());
    return {room.data(), CopyInTextMode(text, room.data())};
}

// ---------------------------------------------------------------------------------------
// SmilWriter

SmilWriter::SmilWriter(const PresentationTree& tree, ScriptInputs inputs)
    : tree_(tree), in_(std::move(inputs)) {}

size_t SmilWriter::IndentOf(int64_t level) const {
    int64_t n = std::max<int64_t>(in_.indent, 0) * std::max<int64_t>(level + in_.levelOffset, 0);
    return static_cast<size_t>(std::min<int64_t>(n, kMaxIndent));
}

void SmilWriter::AppendIndent(std::string& out, int64_t level) const {
    out.append(kSpaces.substr(0, IndentOf(level)));
}

void SmilWriter::AppendComment(std::string& out, std::string_view text, int64_t level) const {
    // A character XML cannot hold is written as U+FFFD, so that the script stays well-formed.
    if (FindNonXmlText(text) != std::string_view::npos) {
        const std::string valid = ValidXmlText(text);
        AppendComment(out, valid, level);
        return;
    }
    AppendIndent(out, level);
    out += "<!-- ";
    // Copy at most 68 characters, putting a blank between every two adjacent hyphens: a
    // comment must not hold "--".
    size_t kept = 0;
    bool prevHyphen = false;
    for (size_t i = 0; i < text.size() && kept < kMaxCommentText;) {
        bool hyphen = text[i] == '-';
        if (hyphen && prevHyphen) {
            out += ' ';
            if (++kept == kMaxCommentText)
                break;
        }
        size_t next = NextChar(text, i);
        out.append(text.data() + i, next - i);
        ++kept;
        prevHyphen = hyphen;
        i = next;
    }
    int64_t n = std::max<int64_t>(in_.indent, 0) * std::max<int64_t>(level + in_.levelOffset, 0);
    int64_t fill = kMaxIndent - n - static_cast<int64_t>(kept);
    if (fill > 0)
        out.append(kSpaces.substr(0, static_cast<size_t>(fill)));
    out += " -->\n";
}

std::string SmilWriter::FormatComment(std::string_view text, int level) const {
    std::string s;
    AppendComment(s, text, level);
    return s;
}

void SmilWriter::WriteDescription(std::string& out, std::string_view text) const {
    // Cut the text where it will be written, after U+FFFD took the place of what XML cannot
    // hold.
    if (FindNonXmlText(text) != std::string_view::npos) {
        const std::string valid = ValidXmlText(text);
        WriteDescription(out, valid);
        return;
    }
    AppendComment(out, "Document description:", 1);
    // The last blank of the whole text: when a piece's search start lies beyond it, no blank
    // is left to find, and the search is skipped (so a long text without blanks is cut in
    // linear time).
    const size_t lastBlank = text.rfind(' ');
    std::string_view rest = text;
    while (!rest.empty()) {
        std::string_view piece;
        size_t counted = 0;
        CharOffset(rest, 67, &counted);
        if (counted <= 66) {
            size_t p = rest.find("\r\n");
            if (p == std::string_view::npos) {
                piece = rest;
                rest = {};
            } else {
                piece = rest.substr(0, p);
                rest.remove_prefix(p + 2);
            }
        } else {
            size_t from = CharOffset(rest, 52);
            size_t absFrom = static_cast<size_t>(rest.data() - text.data()) + from;
            size_t p = (lastBlank != std::string_view::npos && lastBlank >= absFrom)
                           ? rest.find(' ', from)
                           : std::string_view::npos;
            if (p != std::string_view::npos) {
                piece = rest.substr(0, p);
                rest.remove_prefix(p + 1);
            } else {
                size_t cut = CharOffset(rest, 62);
                piece = rest.substr(0, cut);
                rest.remove_prefix(cut);
            }
        }
        AppendComment(out, piece, 1);
    }
    out += '\n';
}

std::string SmilWriter::ComposeBaseAddress(bool remote) const {
    std::string s = remote ? "rtsp://" + in_.remoteBase : FileUrl(in_.localBase);
    ToForwardSlashes(s);
    return s;
}

std::string SmilWriter::ComposeClipSource(std::string_view location, bool remote) const {
    std::string s;
    if (NeedsFileUrl(location, remote))
        s = FileUrl(location);
    else
        s = location;
    ToForwardSlashes(s);
    return s;
}

size_t SmilWriter::MediaElementRoom(NodeId node) const {
    // Every label byte escaped and every attribute written; the blanks and the element's
    // start are copied as blocks of their full width.
    return kMaxIndent + kElementStartWidth + 8 /* file:/// */ +
           EscapedBound(tree_.Label(node).size()) + 1 + 9 /*  region=" */ + 1 +
           13 /*  clip-begin=" */ + 11 /*  clip-end=" */ + 2 * kSecondsBound + 2 /* /> */ +
           1 /* LF */;
}

char* SmilWriter::PutMediaElement(char* p, NodeId node, size_t blanks, bool lineEnd,
                                  bool remote) const {
    const NodeKind kind = tree_.Kind(node);
    const ElementStart* start = FindElementStart(kind);
    if (!start)
        return p;
    std::string_view label = tree_.Label(node);
    constexpr std::string_view kRegion = " region=\"";

    std::memcpy(p, kSpaces.data(), kMaxIndent);
    p += std::min<size_t>(blanks, kMaxIndent);
    std::memcpy(p, start->text, kElementStartWidth);
    p += start->size;
    // Absolute paths get a file URL in a local script; relative ones stay relative to the
    // base element, and a remote script holds absolute ones as bare paths.
    auto putFileUrl = [&](bool needed, std::string_view location) {
        if (needed)
            p = Put(p, location.front() == '/' ? "file://" : "file:///");
    };
    // A label with characters XML cannot hold is written with U+FFFD in their place, through
    // the general path; MediaElementRoom's bound holds for it, since U+FFFD takes three bytes
    // and an escaped byte up to six.
    std::string valid;
    auto repair = [&] {
        valid = ValidXmlText(label);
        label = valid;
    };
    bool repaired = false;
#if defined(__SSE2__)
    LabelBits bits;
    if (label.size() >= kQuickLabelMin && label.size() <= kQuickLabelMax) {
        bits = ScanLabel(label);
        if (bits.special != 0 && FindNonXmlText(label) != std::string_view::npos) {
            repair();
            repaired = true;
        }
    } else if (FindNonXmlText(label) != std::string_view::npos) {
        repair();
        repaired = true;
    }
    if (!repaired && label.size() >= kQuickLabelMin && label.size() <= kQuickLabelMax) {
        size_t regionSize = 0, locationStart = 0;
        if (const uint64_t sep = bits.blank & (bits.hyphen >> 1) & (bits.blank >> 2); sep != 0) {
            regionSize = static_cast<size_t>(__builtin_ctzll(sep)); // at most 61
            locationStart = regionSize + kClipSeparator.size();
        }
        const std::string_view location = label.substr(locationStart);
        const uint64_t colon = ShiftDown(bits.colon, locationStart);
        putFileUrl(NeedsFileUrl(location,
                                colon == 0 ? std::string_view::npos
                                           : static_cast<size_t>(__builtin_ctzll(colon)),
                                remote),
                   location);
        p = PutRuns(p, location.data(), location.size(),
                    ShiftDown(bits.entity | bits.backslash, locationStart));
        *p++ = '"';
        if (regionSize != 0) {
            p = Put(p, kRegion);
            p = PutRuns(p, label.data(), regionSize,
                        bits.entity & ((uint64_t{1} << regionSize) - 1));
            *p++ = '"';
        }
    } else
#else
    if (FindNonXmlText(label) != std::string_view::npos)
        repair();
#endif
    {
        std::string_view region, location = label;
        if (size_t at = FindClipSeparator(label); at != std::string_view::npos) {
            region = label.substr(0, at);
            location = label.substr(at + kClipSeparator.size());
        }
        putFileUrl(NeedsFileUrl(location, remote), location);
        p = PutAttributeText(p, location, true);
        *p++ = '"';
        if (!region.empty()) {
            p = Put(p, kRegion);
            p = PutAttributeText(p, region, false);
            *p++ = '"';
        }
    }
    const uint32_t data = tree_.Data(node);
    if (IsTimedClip(kind)) {
        if (data != 0 && data != 0xFFFFFFFFu)
            p = PutSecondsAttribute(p, " dur=\"", data);
    } else {
        if (uint32_t b = ClipBeginMs(data); b != 0)
            p = PutSecondsAttribute(p, " clip-begin=\"", b);
        if (uint32_t e = ClipEndMs(data); e != 0)
            p = PutSecondsAttribute(p, " clip-end=\"", e);
    }
    *p++ = '/';
    *p++ = '>';
    if (lineEnd)
        *p++ = '\n';
    return p;
}

std::string SmilWriter::FormatMediaElement(NodeId node, bool remote) const {
    // A buffer of exactly the room asked for, so that a write past it is a fault a checked
    // build reports.
    const auto buf = std::make_unique<char[]>(MediaElementRoom(node));
    return std::string(buf.get(), PutMediaElement(buf.get(), node, 0, false, remote));
}

namespace {

// Writes into a string's own storage: the string grows by a piece at a time and is cut back
// to what was written when the writer goes. The body of a large script is mostly clip lines
// of a hundred bytes each, written here without a copy of their own.
// The body is handed to a sink in pieces of about this many bytes.
constexpr size_t kSpillAt = 64 * 1024;

class StringCursor {
  public:
    explicit StringCursor(std::string& out) : out_(out), used_(out.size()) {}
    ~StringCursor() { out_.resize(used_); }
    StringCursor(const StringCursor&) = delete;
    StringCursor& operator=(const StringCursor&) = delete;

    // Room for n bytes at the end of what was written.
    char* Room(size_t n) {
        if (out_.size() - used_ < n)
            out_.resize(used_ + std::max(n, kPiece));
        return out_.data() + used_;
    }
    // What was written ends at `end`.
    void Written(char* end) { used_ = static_cast<size_t>(end - out_.data()); }
    void Append(std::string_view s) {
        char* p = Room(s.size());
        std::memcpy(p, s.data(), s.size());
        Written(p + s.size());
    }
    // Hands what was written to sink once it is at least `at` bytes, and starts again at the
    // beginning of the string, whose storage is kept.
    void Spill(const ScriptSink& sink, size_t at) {
        if (used_ < at)
            return;
        sink(std::string_view(out_.data(), used_));
        used_ = 0;
    }

  private:
    static constexpr size_t kPiece = 16 * 1024;
    std::string& out_;
    size_t used_;
};

} // namespace

struct SmilWriter::BodyFrame {
    NodeId node;
    uint32_t next;          // index of the next child to write
    uint32_t count;         // number of children
    int64_t level;          // the container's own level
    int64_t childLevel;     // the level its children are written at
    std::string_view close; // empty for an anchor without reference
};

bool SmilWriter::StartBody(std::string& out, std::vector<BodyFrame>& stack) const {
    const NodeId body = GetBodyNode(tree_);
    if (body == kNoNode || !tree_.HasChildren(body))
        return false;
    // The Body node is the body element whatever kind it carries.
    AppendIndent(out, 1);
    out += "<body>\n";
    stack.push_back({body, 0, tree_.ChildCount(body), 1, 2, "</body>"});
    return true;
}

// The walk over the Body's subtree keeps an explicit stack of open containers, so any depth
// and any number of siblings are fine. Output is that of the natural recursive writer: a
// container with children opens, writes its children one level deeper and closes; an anchor
// without reference leaves out its tags, writes its children at its own level and ends with
// an error comment; a container without children writes a warning comment (after the error
// comment for an anchor without reference) and no tags.
template <bool kWrite>
size_t SmilWriter::RunBody(std::vector<BodyFrame>& stack, size_t steps, std::string& out,
                           const ScriptSink* spill, bool remote, int& errors, int& warnings) const {
    StringCursor cursor(out);
    std::string scratch; // comments and anchors, put together before they are written
    // A tag on a line of its own at a level's indentation.
    auto tagLine = [&](int64_t level, std::string_view tag) {
        char* p = cursor.Room(kMaxIndent + tag.size() + 1);
        std::memcpy(p, kSpaces.data(), kMaxIndent);
        p = Put(p + IndentOf(level), tag);
        *p++ = '\n';
        cursor.Written(p);
    };

    size_t taken = 0;
    for (; taken < steps && !stack.empty(); ++taken) {
        if constexpr (kWrite) {
            if (spill)
                cursor.Spill(*spill, kSpillAt);
        }
        BodyFrame& f = stack.back();
        if (f.next == f.count) {
            if constexpr (kWrite) {
                if (f.close.empty()) {
                    scratch = '\n';
                    AppendComment(scratch, kErrorNoReference, f.level);
                    cursor.Append(scratch);
                } else {
                    tagLine(f.level, f.close);
                }
            }
            stack.pop_back();
            continue;
        }
        const NodeId n = tree_.Child(f.node, f.next++);
        const int64_t level = f.childLevel;
        const NodeKind kind = tree_.Kind(n);
        std::string_view open, close, warning;
        switch (kind) {
        case NodeKind::Sequence:
            open = "<seq>", close = "</seq>", warning = kWarnEmptySequence;
            break;
        case NodeKind::Parallel:
            open = "<par>", close = "</par>", warning = kWarnEmptyParallel;
            break;
        case NodeKind::Anchor:
            close = "</a>", warning = kWarnEmptyAnchor;
            break;
        default:
            if constexpr (kWrite) {
                if (IsClip(kind))
                    cursor.Written(PutMediaElement(cursor.Room(MediaElementRoom(n)), n,
                                                   IndentOf(level), true, remote));
            }
            // Kinds without an element write nothing, and nothing below them is written.
            continue;
        }

        const bool missingReference = kind == NodeKind::Anchor && tree_.Label(n) == kAnchorLabel;
        if (missingReference)
            ++errors;
        const uint32_t count = tree_.ChildCount(n);
        if (count == 0) {
            ++warnings;
            if constexpr (kWrite) {
                scratch = '\n';
                if (missingReference)
                    AppendComment(scratch, kErrorNoReference, level);
                AppendComment(scratch, warning, level);
                cursor.Append(scratch);
            }
            continue;
        }
        if constexpr (kWrite) {
            if (!missingReference) {
                if (kind == NodeKind::Anchor) {
                    scratch.clear();
                    AppendIndent(scratch, level);
                    scratch += "<a href=\"";
                    AppendEscaped(scratch, tree_.Label(n));
                    scratch += "\">\n";
                    cursor.Append(scratch);
                } else {
                    tagLine(level, open);
                }
            }
        }
        // f is not used after this point: push_back may move the stack.
        stack.push_back({n, 0, count, level, missingReference ? level : level + 1,
                         missingReference ? std::string_view{} : close});
    }
    return taken;
}

void SmilWriter::WriteBody(std::string& out, bool remote) {
    std::vector<BodyFrame> stack;
    stack.reserve(64);
    if (StartBody(out, stack))
        RunBody<true>(stack, SIZE_MAX, out, sink_, remote, errors_, warnings_);
}

// The body written in parts by several threads. A planning thread walks ahead without
// writing (which costs a fraction of writing) and cuts the walk into parts of about
// `partNodes` steps, each starting from a copy of the walk's stack; the other threads write
// the parts, each into a buffer of its own, and the caller hands the buffers to the sink in
// order. At most a few parts per thread are under way, so memory stays a few parts whatever
// the script's length. A part is cut only where few containers are open, so that its copy of
// the stack stays small; a walk deeper than that goes on in the part it is in for a few
// parts' steps, and where it stays deeper (a presentation nested thousands of levels deep)
// the rest of the body is written by the caller itself, straight to the sink, as the
// one-thread writer does: a walk ahead would hold a stack as deep as the caller's.
// Without threads (none asked for, or none could be started) the caller plans and writes
// every part itself.
class SmilWriter::BodyParts {
  public:
    // sink takes the bytes as they are to be handed on (in text mode when asked).
    BodyParts(const SmilWriter& writer, const ScriptPieces& how, bool remote,
              const ScriptSink& sink)
        : w_(writer), remote_(remote), emit_(sink), textMode_(how.textMode),
          partSteps_(how.partNodes ? how.partNodes : kPartSteps), threads_(how.threads),
          parts_(2 * size_t{how.threads} + 2) {}
    ~BodyParts() { stopThreads(); }
    BodyParts(const BodyParts&) = delete;
    BodyParts& operator=(const BodyParts&) = delete;

    // Writes the body from the walk's first frame; the counts of the whole body are added to
    // errors and warnings.
    void Run(std::vector<BodyFrame> walk, int& errors, int& warnings) {
        walk_ = std::move(walk);
        // Threads are started once there is more than one part to share out.
        plan();
        if (!walk_.empty() && threads_ > 0)
            startThreads();
        if (planner_.joinable()) {
            while (collect()) {
            }
            planner_.join();
            if (planFailure_)
                std::rethrow_exception(planFailure_);
        } else {
            for (;;) {
                while (!walk_.empty() && planned_ - collected_ < parts_.size())
                    plan();
                if (!collect())
                    break;
            }
        }
        errors += errors_ + callerErrors_;
        warnings += warnings_ + callerWarnings_;
    }

  private:
    static constexpr size_t kPartSteps = 4096;
    // The most containers open where a part may begin.
    static constexpr size_t kMaxStartDepth = 256;
    // A part grown beyond this many times the usual steps is written by the caller.
    // A part may go on for this many times the usual steps to come back to where a part may
    // begin; beyond, the rest of the body is the caller's.
    static constexpr size_t kMaxHeldParts = 4;

    struct Part {
        std::vector<BodyFrame> start; // the walk's stack where the part begins
        size_t steps = 0;
        // The rest of the body, too deep to be cut into parts: written by the caller to the
        // sink as the one-thread writer does, without a walk ahead of it.
        bool byCaller = false;
        bool done = false;           // written by a thread
        std::string lf;              // the part as written (LF)
        std::vector<char> converted; // room for it in text mode
        std::string_view bytes;      // what goes to the sink
        std::exception_ptr failure;
    };
    Part& part(size_t index) { return parts_[index % parts_.size()]; }

    // Cuts the next part off the walk (on the planning thread once there is one). Its room
    // is free: the part that was there before was collected, after its thread had left it.
    void plan() {
        Part& p = part(planned_);
        p.done = false;
        p.failure = nullptr;
        p.start.assign(walk_.begin(), walk_.end());
        std::string none;
        int errors = 0, warnings = 0;
        p.steps = w_.RunBody<false>(walk_, partSteps_, none, nullptr, remote_, errors, warnings);
        for (size_t more = 1; more < kMaxHeldParts && walk_.size() > kMaxStartDepth; ++more)
            p.steps +=
                w_.RunBody<false>(walk_, partSteps_, none, nullptr, remote_, errors, warnings);
        p.byCaller = walk_.size() > kMaxStartDepth;
        if (p.byCaller) {
            // The walk ahead would hold as deep a stack as the caller's: it ends here, and the
            // caller counts what it writes.
            p.steps = SIZE_MAX;
            walk_.clear();
            walk_.shrink_to_fit();
        } else {
            errors_ += errors;
            warnings_ += warnings;
        }
        {
            std::lock_guard lock(mutex_);
            ++planned_;
        }
        ready_.notify_one();
        done_.notify_all();
    }

    // The planning thread: plans while there is room for another part.
    void planAll() {
        try {
            while (!walk_.empty()) {
                {
                    std::unique_lock lock(mutex_);
                    room_.wait(lock,
                               [&] { return stopping_ || planned_ - collected_ < parts_.size(); });
                    if (stopping_)
                        break;
                }
                plan();
            }
        } catch (...) {
            planFailure_ = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            planDone_ = true;
        }
        done_.notify_all();
    }

    // Writes part p into its buffer (on any thread).
    void write(Part& p) {
        try {
            int errors = 0, warnings = 0;
            std::vector<BodyFrame> stack = p.start;
            p.lf.clear();
            w_.RunBody<true>(stack, p.steps, p.lf, nullptr, remote_, errors, warnings);
            p.bytes = textMode_ ? InTextMode(p.lf, p.converted) : std::string_view(p.lf);
        } catch (...) {
            p.failure = std::current_exception();
        }
    }

    // Hands the oldest part to the sink once it is written, writing it here if no thread has
    // taken it yet; false when every part was handed on.
    bool collect() {
        bool mine = false;
        {
            std::unique_lock lock(mutex_);
            done_.wait(lock,
                       [&] { return collected_ < planned_ || planDone_ || !planner_.joinable(); });
            if (collected_ == planned_)
                return false;
            Part& p = part(collected_);
            if (p.byCaller || next_ == collected_) {
                mine = true;
                if (next_ == collected_)
                    next_ = collected_ + 1;
            } else {
                done_.wait(lock, [&] { return p.done; });
            }
        }
        Part& p = part(collected_);
        if (mine && p.byCaller) {
            writeToSink(p);
        } else {
            if (mine)
                write(p);
            if (p.failure)
                std::rethrow_exception(p.failure);
            // A part of nodes without elements writes nothing.
            if (!p.bytes.empty())
                emit_(p.bytes);
        }
        {
            std::lock_guard lock(mutex_);
            ++collected_;
        }
        room_.notify_one();
        return true;
    }

    // The rest of the body written straight to the sink, a piece at a time.
    void writeToSink(Part& p) {
        std::vector<BodyFrame> stack = p.start;
        const ScriptSink spill = [&](std::string_view piece) {
            emit_(textMode_ ? InTextMode(piece, p.converted) : piece);
        };
        std::string out;
        w_.RunBody<true>(stack, p.steps, out, &spill, remote_, callerErrors_, callerWarnings_);
        if (!out.empty())
            spill(out);
    }

    // A writing thread: takes the parts in order, skipping those the caller writes.
    void work() {
        for (;;) {
            Part* p = nullptr;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [&] {
                    while (next_ < planned_ && part(next_).byCaller)
                        ++next_;
                    return stopping_ || next_ < planned_;
                });
                if (stopping_)
                    return;
                p = &part(next_++);
            }
            write(*p);
            {
                std::lock_guard lock(mutex_);
                p->done = true;
            }
            done_.notify_all();
        }
    }

    // The planning thread and the writing threads; whatever cannot be started is left to the
    // caller: the planning, or the writing of the parts no thread takes.
    void startThreads() {
        try {
            while (workers_.size() < threads_)
                workers_.emplace_back([this] { work(); });
            planner_ = std::thread([this] { planAll(); });
        } catch (const std::system_error&) {
        }
    }

    void stopThreads() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        room_.notify_all();
        if (planner_.joinable())
            planner_.join();
        for (std::thread& t : workers_)
            t.join();
    }

    const SmilWriter& w_;
    const bool remote_;
    const ScriptSink& emit_;
    const bool textMode_;
    const size_t partSteps_;
    const size_t threads_;
    std::vector<Part> parts_; // a ring: part i lives in parts_[i % size]
    // The walk ahead and its counts: the planner's alone (the caller's before the planning
    // thread starts and after it ended).
    std::vector<BodyFrame> walk_;
    int errors_ = 0;
    int warnings_ = 0;
    std::exception_ptr planFailure_;
    // The counts of the part the caller wrote straight to the sink.
    int callerErrors_ = 0;
    int callerWarnings_ = 0;
    size_t planned_ = 0;    // parts cut off the walk
    size_t collected_ = 0;  // parts handed to the sink
    size_t next_ = 0;       // the next part a thread may take
    bool planDone_ = false; // the planning thread cut its last part
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable ready_; // a part was planned, or the threads are to stop
    std::condition_variable done_;  // a part was planned or written, or the planning ended
    std::condition_variable room_;  // a part was collected, or the threads are to stop
    std::thread planner_;
    std::vector<std::thread> workers_;
};

unsigned ScriptPieces::UsefulThreads() {
    // Beyond four threads the file's own writing is what takes the time.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 1 ? std::min(cores - 1, 4u) : 0u;
}

void SmilWriter::WriteSmilScript(std::string& out, std::string_view target, bool remote) {
    // A clip's line takes about a hundred bytes; room for all of them up front spares the
    // reallocations that would copy the script written so far.
    out.reserve(out.size() + 4096 + tree_.NodeCount() * 128);
    PreferLargePages(out.data() + out.size(), out.capacity() - out.size());
    WriteScript(out, target, remote);
}

void SmilWriter::WriteSmilScript(const ScriptSink& sink, std::string_view target, bool remote) {
    std::string buffer;
    buffer.reserve(2 * kSpillAt);
    struct Attach {
        const ScriptSink*& slot;
        ~Attach() { slot = nullptr; }
    } attach{sink_};
    sink_ = &sink;
    WriteScript(buffer, target, remote);
    sink_ = nullptr;
    if (!buffer.empty())
        sink(buffer);
}

void SmilWriter::WriteSmilScript(const ScriptSink& sink, std::string_view target, bool remote,
                                 const ScriptPieces& how) {
    if (!how.textMode && how.threads == 0) {
        WriteSmilScript(sink, target, remote);
        return;
    }
    std::vector<char> room;
    const ScriptSink emit = [&](std::string_view piece) {
        sink(how.textMode ? InTextMode(piece, room) : piece);
    };
    std::string text;
    WriteHead(text, remote);
    errors_ = 0;
    warnings_ = 0;
    std::vector<BodyFrame> walk;
    if (StartBody(text, walk)) {
        emit(text);
        text.clear();
        BodyParts(*this, how, remote, sink).Run(std::move(walk), errors_, warnings_);
    }
    text += '\n';
    WriteEnd(text, target);
    emit(text);
}

void SmilWriter::WriteScript(std::string& out, std::string_view target, bool remote) {
    WriteHead(out, remote);
    errors_ = 0;
    warnings_ = 0;
    WriteBody(out, remote);
    out += '\n';
    WriteEnd(out, target);
}

void SmilWriter::WriteHead(std::string& out, bool remote) const {
    out += "<smil>\n\n";

    if (in_.verbose) {
        std::string when = in_.dateTimeText.empty() ? clock::NowText() : in_.dateTimeText;
        when += " - Generated SMIL script";
        AppendComment(out, when, 1);
        out += '\n';
        AppendComment(out, "Source: ", 1);
        if (in_.documentPath.empty())
            AppendComment(out, "'" + in_.documentTitle + "'", 1);
        else
            AppendComment(out, in_.documentPath, 1);
        out += '\n';
    }

    std::string_view description = in_.comments;
    while (!description.empty() && IsLeadingSpace(description.front()))
        description.remove_prefix(1);
    if (in_.verbose && !description.empty())
        WriteDescription(out, description);

    AppendIndent(out, 1);
    out += "<head>\n";
    AppendIndent(out, 2);
    out += "<meta name=\"generator\" content=\"";
    AppendEscaped(out, in_.appTitle);
    out += "\"/>\n";

    const std::string& base = remote ? in_.remoteBase : in_.localBase;
    if (!base.empty()) {
        AppendIndent(out, 2);
        out += "<meta name=\"base\" content=\"";
        AppendEscaped(out, ComposeBaseAddress(remote));
        out += "\"/>\n";
    }
    out += '\n';

    bool anyMeta = false;
    const std::pair<std::string_view, const std::string*> metas[] = {
        {"title", &in_.title}, {"subject", &in_.subject}, {"author", &in_.author}};
    for (const auto& [name, value] : metas) {
        if (value->empty())
            continue;
        AppendIndent(out, 2);
        out += "<meta name=\"";
        out += name;
        out += "\" content=\"";
        AppendEscaped(out, *value);
        out += "\"/>\n";
        anyMeta = true;
    }
    if (anyMeta)
        out += '\n';

    AppendIndent(out, 2);
    out += "<layout>\n";
    AppendIndent(out, 3);
    out += "<root-layout background-color=\"";
    out += FormatColor(in_.player.color);
    out += "\" width=\"";
    AppendUnsigned(out, in_.player.width);
    out += "\" height=\"";
    AppendUnsigned(out, in_.player.height);
    out += "\"/>\n";
    for (const CSmilRegion& r : in_.regions) {
        AppendIndent(out, 3);
        out += "<region id=\"";
        AppendEscaped(out, r.name);
        out += "\" left=\"";
        AppendUnsigned(out, r.left);
        out += "\" top=\"";
        AppendUnsigned(out, r.top);
        out += "\" width=\"";
        AppendUnsigned(out, r.width);
        out += "\" height=\"";
        AppendUnsigned(out, r.height);
        out += '"';
        if (!r.fit.empty()) {
            out += " fit=\"";
            AppendEscaped(out, r.fit);
            out += '"';
        }
        if (r.zIndex != -1) {
            out += " z-index=\"";
            AppendSigned(out, r.zIndex);
            out += '"';
        }
        out += "/>\n";
    }
    AppendIndent(out, 2);
    out += "</layout>\n";
    AppendIndent(out, 1);
    out += "</head>\n\n";
}

void SmilWriter::WriteEnd(std::string& out, std::string_view target) const {
    if (in_.verbose) {
        AppendComment(out, "Script:", 1);
        AppendComment(out, target, 1);
        std::string counts;
        AppendSigned(counts, errors_);
        counts += " error(s), ";
        AppendSigned(counts, warnings_);
        counts += " warning(s)";
        AppendComment(out, counts, 1);
        out += '\n';
    }
    out += "</smil>\n";
}

} // namespace kelvane
