#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/presentation_tree.h"
#include "model/region.h"

namespace kelvane {

class CKelvaneDoc;

// Takes the script a piece at a time as it is written (LF line ends).
using ScriptSink = std::function<void(std::string_view)>;

// Everything the writer reads besides the tree.
struct ScriptInputs {
    PlayerAttributes player;
    std::vector<CSmilRegion> regions;
    int32_t indent = 3;
    bool verbose = true;
    std::string documentPath; // full path; empty before the first save or load
    std::string documentTitle;
    std::string localBase;
    std::string remoteBase;
    std::string title, subject, author, comments; // summary texts
    std::string appTitle = "Kelvane";
    // The date and time text of the verbose header; empty: the clock's current text.
    std::string dateTimeText;
    // Added to every element's level before it is indented (a level below 0 counts as 0): 0
    // for a script; a piece of one written as if its elements stood at the top takes the
    // level of those elements away (2 for the Body's children, 3 for regions).
    int32_t levelOffset = 0;

    // Gathers player, regions, path, title, base addresses and summary texts from a document.
    static ScriptInputs FromDocument(const CKelvaneDoc& doc, int32_t indent, bool verbose);
};

// Generates a SMIL script from the presentation. Output uses LF line ends; ToTextMode turns
// them into CR LF as the script file holds them.
//
// Structural problems of the tree (an anchor without reference, a container without
// children) never stop the writer: they are counted and written as comments in the body.
class SmilWriter {
  public:
    // Every indentation is a prefix of this many blanks.
    static constexpr int kMaxIndent = 72;
    // Comment texts longer than this are cut.
    static constexpr size_t kMaxCommentText = 68;

    SmilWriter(const PresentationTree& tree, ScriptInputs inputs);

    // Appends the whole script to out. target is the name the script is published under,
    // shown in the closing comment; remote selects the remote base address and the remote
    // form of clip sources. Leaves this run's error and warning counts behind.
    void WriteSmilScript(std::string& out, std::string_view target, bool remote);
    // The same script handed to sink in pieces of a few dozen KiB, through one buffer whose
    // size does not depend on the tree's: the pieces together are the bytes the string form
    // gives.
    void WriteSmilScript(const ScriptSink& sink, std::string_view target, bool remote);
    int ErrorCount() const { return errors_; }
    int WarningCount() const { return warnings_; }

    // The empty element of one clip node (kinds 9 to 15), without indentation or line end;
    // empty for other kinds.
    std::string FormatMediaElement(NodeId node, bool remote) const;
    // One comment line with its indentation and LF. Adjacent hyphens of the text are kept
    // apart by a blank, so the comment stays well-formed; then the text is cut to 68
    // characters and filled so that the closing marker lines up.
    std::string FormatComment(std::string_view text, int level) const;
    // The description block: a heading comment, the text in pieces of one comment each, and
    // a blank line.
    void WriteDescription(std::string& out, std::string_view text) const;
    // The content of the base meta element (not escaped).
    std::string ComposeBaseAddress(bool remote) const;
    // The src value of a clip element (not escaped).
    std::string ComposeClipSource(std::string_view location, bool remote) const;

    const ScriptInputs& Inputs() const { return in_; }

  private:
    // The script appended to out; while sink_ is set the body hands what it has written to
    // the sink whenever out holds more than a piece.
    void WriteScript(std::string& out, std::string_view target, bool remote);
    void WriteBody(std::string& out, bool remote);
    // The blanks of a level's indentation (at most kMaxIndent).
    size_t IndentOf(int64_t level) const;
    void AppendIndent(std::string& out, int64_t level) const;
    void AppendComment(std::string& out, std::string_view text, int64_t level) const;
    // The bytes PutMediaElement may touch for the node.
    size_t MediaElementRoom(NodeId node) const;
    // Writes a clip's element after `blanks` blanks, with an LF when lineEnd is set, and
    // returns the end of what it wrote; nothing for other kinds.
    char* PutMediaElement(char* p, NodeId node, size_t blanks, bool lineEnd, bool remote) const;

    const PresentationTree& tree_;
    ScriptInputs in_;
    const ScriptSink* sink_ = nullptr;
    int errors_ = 0;
    int warnings_ = 0;
};

// Replaces every backslash by a slash, in place.
void ToForwardSlashes(std::string& text);
// "file://" + path for a path that begins with "/", otherwise "file:///" + path.
std::string FileUrl(std::string_view path);
// &, <, > and " as entities, for attribute values.
std::string EscapeAttribute(std::string_view value);
// Appends value to out with &, <, > and " as entities.
void AppendEscaped(std::string& out, std::string_view value);
// Each LF becomes CR LF (a CR already there stays).
std::string ToTextMode(std::string_view text);
// Appends text to out with each LF as CR LF. A text cut anywhere gives the same bytes piece
// by piece.
void AppendTextMode(std::string& out, std::string_view text);
// Writes text to out with each LF as CR LF and returns the number of bytes written; out has
// room for the converted text (text.size() plus its LFs; 2 x text.size() always suffices)
// and nothing beyond it is written.
size_t CopyInTextMode(std::string_view text, char* out);

} // namespace kelvane
