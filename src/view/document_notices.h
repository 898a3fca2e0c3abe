#pragma once
#include <functional>

#include "model/document.h"

namespace kelvane {

// Hears every notice of a document and its tree and calls one function for each change that
// is over (an insert, removal, move or node change done, a region, the player, the base
// addresses changed) and another when the document was replaced as a whole (New, Open). For
// views that recompute what they show from the whole document.
class DocumentNotices : public DocumentObserver {
  public:
    DocumentNotices(CKelvaneDoc& doc, std::function<void()> changed, std::function<void()> reset)
        : doc_(doc), changed_(std::move(changed)), reset_(std::move(reset)) {
        doc_.AddObserver(this);
    }
    ~DocumentNotices() override { doc_.RemoveObserver(this); }
    DocumentNotices(const DocumentNotices&) = delete;
    DocumentNotices& operator=(const DocumentNotices&) = delete;

    void AfterInsert(NodeId) override { changed_(); }
    void AfterRemove() override { changed_(); }
    void AfterMove(NodeId) override { changed_(); }
    void NodeChanged(NodeId) override { changed_(); }
    void BeforeReset() override { reset_(); }
    void AfterReset() override { changed_(); }
    void RegionInserted(size_t) override { changed_(); }
    void RegionRemoved(size_t) override { changed_(); }
    void RegionChanged(size_t) override { changed_(); }
    void PlayerChanged() override { changed_(); }
    void BasesChanged() override { changed_(); }
    void DocumentReset() override { changed_(); }

  private:
    CKelvaneDoc& doc_;
    std::function<void()> changed_, reset_;
};

} // namespace kelvane
