#pragma once
// What every fuzz target needs: a document with a tree and quiet messages.
#include <string>

#include "model/document.h"
#include "model/presentation_tree.h"
#include "model/tree_archive.h"

namespace kelvane::fuzz {

class QuietMessages : public DocumentMessages {
  public:
    void Warning(const std::string&) override {}
    void LoadFailed(const std::string&, const std::string&) override {}
    void SaveFailed(const std::string&, const std::string&) override {}
};

struct Session {
    QuietMessages messages;
    CKelvaneDoc doc;
    PresentationTree& tree = doc.Tree();
    Session() {
        doc.SetMessages(&messages);
        doc.OnNewDocument();
    }
};

} // namespace kelvane::fuzz
