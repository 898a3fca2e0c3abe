#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/presentation_tree.h"
#include "model/region.h"

namespace kelvane {

class CKelvaneDoc;

// Everything the writer reads besides the tree.
struct ScriptInputs {
    PlayerAttributes player;
    std::vector<CSmilRegion> regions;
    int32_t indent = 3;
    bool verbose = true;
    std::string documentPath;   // full path; empty before the first save or load
    std::string documentTitle;
    std::string localBase;
    std::string remoteBase;
    std::string title, subject, author, comments;  // summary texts
    std::string appTitle = "Kelvane";
    // The date and time text of the verbose header; empty: the clock's current text.
    std::string dateTimeText;

    // Gathers player, regions, path, title, base addresses and summary texts from a document.
    static ScriptInputs FromDocument(const CKelvaneDoc& doc, int32_t indent, bool verbose);
};

// Generates a SMIL script from the presentation. Output uses LF line ends; ToTextMode turns
// them into CR LF as the script file holds them.
class SmilWriter {
public:
    SmilWriter(const PresentationTree& tree, ScriptInputs inputs);

    void WriteSmilScript(std::string& out, std::string_view target, bool remote);
    int ErrorCount() const { return errors_; }
    int WarningCount() const { return warnings_; }

    std::string FormatMediaElement(NodeId node, bool remote) const;
    std::string FormatComment(std::string_view text, int level) const;
    void WriteDescription(std::string& out, std::string_view text) const;
    std::string ComposeBaseAddress(bool remote) const;
    std::string ComposeClipSource(std::string_view location, bool remote) const;

private:
    void WriteBodyItem(std::string& out, NodeId node, int level, bool remote);
    std::string Indentation(int level) const;

    const PresentationTree& tree_;
    ScriptInputs in_;
    int errors_ = 0;
    int warnings_ = 0;
};

void ToForwardSlashes(std::string& text);
// "file://" + path for a path that begins with "/", otherwise "file:///" + path.
std::string FileUrl(std::string_view path);
// &, <, > and " as entities, for attribute values.
std::string EscapeAttribute(std::string_view value);
// Each LF becomes CR LF.
std::string ToTextMode(std::string_view text);

}  // namespace kelvane
