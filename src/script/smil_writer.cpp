#include "script/smil_writer.h"

#include <algorithm>
#include <charconv>

#include "model/clock.h"
#include "model/labels.h"
#include "model/tree_ops.h"

namespace kelvane {

namespace {

constexpr std::string_view kSpaces =
    "                                                                        ";  // 72 blanks
static_assert(kSpaces.size() == SmilWriter::kMaxIndent);

constexpr std::string_view kErrorNoReference = "Error: Hyperlink without reference";
constexpr std::string_view kWarnEmptySequence = "Warning: Empty Sequence container";
constexpr std::string_view kWarnEmptyParallel = "Warning: Empty Parallel Elements container";
constexpr std::string_view kWarnEmptyAnchor = "Warning: Empty Anchor container";

// Byte index of the character after the one at i. Texts are UTF-8; a byte that does not
// start a well-formed sequence counts as one character of its own.
size_t NextChar(std::string_view s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xE  ? 3
                 : (c >> 3) == 0x1E ? 4
                                    : 1;
    if (len == 1 || i + len > s.size()) return i + 1;
    for (size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return i + 1;
    return i + len;
}

// Byte offset of character number k of s (s.size() when s is shorter); *counted receives
// the number of characters actually passed.
size_t CharOffset(std::string_view s, size_t k, size_t* counted = nullptr) {
    size_t i = 0, n = 0;
    while (n < k && i < s.size()) {
        i = NextChar(s, i);
        ++n;
    }
    if (counted) *counted = n;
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

// Seconds with one digit of tenths: 1500 ms -> "1.5".
void AppendSeconds(std::string& out, uint32_t ms) {
    AppendUnsigned(out, ms / 1000u);
    out += '.';
    out += static_cast<char>('0' + (ms / 100u) % 10u);
}

// Appends value escaped for an attribute; with slashes, backslashes become slashes first.
void AppendAttributeText(std::string& out, std::string_view value, bool slashes) {
    size_t run = 0;  // start of the run of bytes that need no change
    for (size_t i = 0; i < value.size(); ++i) {
        const char* rep = nullptr;
        switch (value[i]) {
        case '&': rep = "&amp;"; break;
        case '<': rep = "&lt;"; break;
        case '>': rep = "&gt;"; break;
        case '"': rep = "&quot;"; break;
        case '\\':
            if (slashes) rep = "/";
            break;
        default: break;
        }
        if (!rep) continue;
        out.append(value.data() + run, i - run);
        out += rep;
        run = i + 1;
    }
    out.append(value.data() + run, value.size() - run);
}

// A location that begins with a URL scheme of two or more characters ("http:", "rtsp:",
// "file:"): a single letter before the colon is a drive letter instead.
bool HasUrlScheme(std::string_view location) {
    size_t colon = location.find(':');
    if (colon == std::string_view::npos || colon < 2) return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(location[0])) return false;
    for (size_t i = 1; i < colon; ++i) {
        char c = location[i];
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// A local script names an absolute file location by its file URL; a location that already
// is a URL stays as it is.
bool NeedsFileUrl(std::string_view location, bool remote) {
    return !remote && IsAbsoluteLocation(location) && !HasUrlScheme(location);
}

bool IsLeadingSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view MediaTag(NodeKind k) {
    switch (k) {
    case NodeKind::RealText: return "<textstream";
    case NodeKind::RealPix: return "<ref";
    case NodeKind::RealMedia: return "<video";
    case NodeKind::RealAudio: return "<audio";
    case NodeKind::Flash: return "<animation";
    case NodeKind::Image: return "<img";
    case NodeKind::Text: return "<text";
    default: return {};
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Free helpers

void ToForwardSlashes(std::string& text) { std::replace(text.begin(), text.end(), '\\', '/'); }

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
    s.reserve(text.size() + static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
    size_t run = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        s.append(text.data() + run, i - run);
        s += "\r\n";
        run = i + 1;
    }
    s.append(text.data() + run, text.size() - run);
    return s;
}

// ---------------------------------------------------------------------------------------
// SmilWriter

SmilWriter::SmilWriter(const PresentationTree& tree, ScriptInputs inputs)
    : tree_(tree), in_(std::move(inputs)) {}

void SmilWriter::AppendIndent(std::string& out, int64_t level) const {
    int64_t n = std::max<int64_t>(in_.indent, 0) * std::max<int64_t>(level, 0);
    out.append(kSpaces.substr(0, static_cast<size_t>(std::min<int64_t>(n, kMaxIndent))));
}

void SmilWriter::AppendComment(std::string& out, std::string_view text, int64_t level) const {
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
            if (++kept == kMaxCommentText) break;
        }
        size_t next = NextChar(text, i);
        out.append(text.data() + i, next - i);
        ++kept;
        prevHyphen = hyphen;
        i = next;
    }
    int64_t n = std::max<int64_t>(in_.indent, 0) * std::max<int64_t>(level, 0);
    int64_t fill = kMaxIndent - n - static_cast<int64_t>(kept);
    if (fill > 0) out.append(kSpaces.substr(0, static_cast<size_t>(fill)));
    out += " -->\n";
}

std::string SmilWriter::FormatComment(std::string_view text, int level) const {
    std::string s;
    AppendComment(s, text, level);
    return s;
}

void SmilWriter::WriteDescription(std::string& out, std::string_view text) const {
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

void SmilWriter::AppendClipSource(std::string& out, std::string_view location,
                                  bool remote) const {
    // Absolute paths get a file URL in a local script; relative ones stay relative to the
    // base element, and a remote script holds absolute ones as bare paths.
    if (NeedsFileUrl(location, remote))
        out += location.front() == '/' ? "file://" : "file:///";
    AppendAttributeText(out, location, true);
}

std::string SmilWriter::ComposeClipSource(std::string_view location, bool remote) const {
    std::string s;
    if (NeedsFileUrl(location, remote)) s = FileUrl(location);
    else s = location;
    ToForwardSlashes(s);
    return s;
}

void SmilWriter::AppendMediaElement(std::string& out, NodeId node, bool remote) const {
    const NodeKind kind = tree_.Kind(node);
    const std::string_view tag = MediaTag(kind);
    if (tag.empty()) return;
    const std::string_view label = tree_.Label(node);
    std::string_view region, location = label;
    if (size_t p = label.find(kClipSeparator); p != std::string_view::npos) {
        region = label.substr(0, p);
        location = label.substr(p + kClipSeparator.size());
    }
    out += tag;
    out += " src=\"";
    AppendClipSource(out, location, remote);
    out += '"';
    if (!region.empty()) {
        out += " region=\"";
        AppendEscaped(out, region);
        out += '"';
    }
    const uint32_t data = tree_.Data(node);
    if (IsTimedClip(kind)) {
        if (data != 0 && data != 0xFFFFFFFFu) {
            out += " dur=\"";
            AppendSeconds(out, data);
            out += "s\"";
        }
    } else {
        if (uint32_t b = ClipBeginMs(data); b != 0) {
            out += " clip-begin=\"";
            AppendSeconds(out, b);
            out += "s\"";
        }
        if (uint32_t e = ClipEndMs(data); e != 0) {
            out += " clip-end=\"";
            AppendSeconds(out, e);
            out += "s\"";
        }
    }
    out += "/>";
}

std::string SmilWriter::FormatMediaElement(NodeId node, bool remote) const {
    std::string s;
    AppendMediaElement(s, node, remote);
    return s;
}

// Writes the Body's subtree. The walk keeps an explicit stack of open containers, so any
// depth and any number of siblings are fine. Output is that of the natural recursive
// writer: a container with children opens, writes its children one level deeper and
// closes; an anchor without reference leaves out its tags, writes its children at its own
// level and ends with an error comment; a container without children writes a warning
// comment (after the error comment for an anchor without reference) and no tags.
void SmilWriter::WriteBody(std::string& out, bool remote) {
    const NodeId body = GetBodyNode(tree_);
    if (body == kNoNode || !tree_.HasChildren(body)) return;

    struct Frame {
        NodeId node;
        uint32_t next;        // index of the next child to write
        uint32_t count;       // number of children
        int64_t level;        // the container's own level
        int64_t childLevel;   // the level its children are written at
        std::string_view close;  // empty for an anchor without reference
    };
    std::vector<Frame> stack;
    stack.reserve(64);

    // The Body node is the body element whatever kind it carries.
    AppendIndent(out, 1);
    out += "<body>\n";
    stack.push_back({body, 0, tree_.ChildCount(body), 1, 2, "</body>"});

    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next == f.count) {
            if (f.close.empty()) {
                out += '\n';
                AppendComment(out, kErrorNoReference, f.level);
            } else {
                AppendIndent(out, f.level);
                out += f.close;
                out += '\n';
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
        case NodeKind::Anchor: close = "</a>", warning = kWarnEmptyAnchor; break;
        default:
            if (IsClip(kind)) {
                AppendIndent(out, level);
                AppendMediaElement(out, n, remote);
                out += '\n';
            }
            // Kinds without an element write nothing, and nothing below them is written.
            continue;
        }

        const bool missingReference = kind == NodeKind::Anchor && tree_.Label(n) == kAnchorLabel;
        if (missingReference) ++errors_;
        const uint32_t count = tree_.ChildCount(n);
        if (count == 0) {
            ++warnings_;
            out += '\n';
            if (missingReference) AppendComment(out, kErrorNoReference, level);
            AppendComment(out, warning, level);
            continue;
        }
        if (!missingReference) {
            AppendIndent(out, level);
            if (kind == NodeKind::Anchor) {
                out += "<a href=\"";
                AppendEscaped(out, tree_.Label(n));
                out += "\">";
            } else {
                out += open;
            }
            out += '\n';
        }
        // f is not used after this point: push_back may move the stack.
        stack.push_back({n, 0, count, level, missingReference ? level : level + 1,
                         missingReference ? std::string_view{} : close});
    }
}

void SmilWriter::WriteSmilScript(std::string& out, std::string_view target, bool remote) {
    out.reserve(out.size() + 4096 + tree_.NodeCount() * 48);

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
    if (in_.verbose && !description.empty()) WriteDescription(out, description);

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
        if (value->empty()) continue;
        AppendIndent(out, 2);
        out += "<meta name=\"";
        out += name;
        out += "\" content=\"";
        AppendEscaped(out, *value);
        out += "\"/>\n";
        anyMeta = true;
    }
    if (anyMeta) out += '\n';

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

    errors_ = 0;
    warnings_ = 0;
    WriteBody(out, remote);
    out += '\n';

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

}  // namespace kelvane
