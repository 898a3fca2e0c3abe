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

// Takes the script a piece at a time as it is written (LF line ends unless the writer was
// asked for text mode).
using ScriptSink = std::function<void(std::string_view)>;

// How the piece-by-piece form of the writer hands the script on.
struct ScriptPieces {
    // Pieces with each LF as CR LF, as the script file holds them.
    bool textMode = false;
    // Threads besides the caller's that write parts of the body at the same time, with one
    // more that walks ahead and cuts the parts; the pieces still reach the sink in order, on
    // the caller's thread. 0: the caller writes everything.
    unsigned threads = 0;
    // About how many nodes of the body one part takes (a part is what one thread writes at a
    // time); 0 picks the usual size.
    size_t partNodes = 0;

    // The threads worth starting on this machine for a large script.
    static unsigned UsefulThreads();
    // Text mode on as many threads as are worth it: what a script file takes.
    static ScriptPieces TextFile() { return {true, UsefulThreads(), 0}; }
};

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
    // The same, handed on as `how` asks: the bytes together are the string form's (in text
    // mode, ToTextMode of them). A failure of a thread (memory) is thrown on the caller's
    // thread; whatever the sink throws ends the writing.
    void WriteSmilScript(const ScriptSink& sink, std::string_view target, bool remote,
                         const ScriptPieces& how);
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
    // Where the walk over the body stands: the containers open, innermost last.
    struct BodyFrame;
    class BodyParts;

    // The script appended to out; while sink_ is set the body hands what it has written to
    // the sink whenever out holds more than a piece.
    void WriteScript(std::string& out, std::string_view target, bool remote);
    // Everything before the body, and everything after it (with this run's counts).
    void WriteHead(std::string& out, bool remote) const;
    void WriteEnd(std::string& out, std::string_view target) const;
    void WriteBody(std::string& out, bool remote);
    // The body's walk from its start: the body's opening tag appended to out and the walk's
    // first frame put on stack; false (nothing written) when the body has no children.
    bool StartBody(std::string& out, std::vector<BodyFrame>& stack) const;
    // Goes on with the walk for at most `steps` steps (a step writes one node, or closes one
    // container) and returns the steps taken; fewer only when the walk is over. With kWrite
    // the elements are appended to out, handed to spill (when set) whenever out holds a
    // piece; without, the walk only moves on and counts. A walk in steps gives the bytes and
    // counts of a walk in one go.
    template <bool kWrite>
    size_t RunBody(std::vector<BodyFrame>& stack, size_t steps, std::string& out,
                   const ScriptSink* spill, bool remote, int& errors, int& warnings) const;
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
// text with each LF as CR LF, converted into room that only grows (so that it is cleared only
// when a text is longer than any before it); valid until room next changes.
std::string_view InTextMode(std::string_view text, std::vector<char>& room);

} // namespace kelvane
