#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/storage.h"
#include "model/archive.h"
#include "model/presentation_tree.h"
#include "model/region.h"
#include "props/summary_info.h"

namespace kelvane {

inline constexpr const char* kAppTitle = "Kelvane";
inline constexpr const char* kDocumentStreamName = "Contents";

// File versions that change how a file is read.
inline constexpr uint32_t kVersionNewKinds = 65568;      // below: old kind numbering
inline constexpr uint32_t kVersionBaseAddresses = 65555; // at or below: no base addresses

// The texts of the summary information that the properties sheet edits.
struct SummaryTexts {
    std::string title;
    std::string subject;
    std::string author;
    std::string keywords;
    std::string comments;
    std::string templ;
    bool operator==(const SummaryTexts&) const = default;
};

// Hears of every change of a document: the tree's notices (TreeObserver) and those of the
// document's own data. Every notice has an empty default. Added with CKelvaneDoc::AddObserver,
// an observer hears the tree too.
class DocumentObserver : public TreeObserver {
  public:
    // A region record went in at, left from, or changed at index of the region list.
    virtual void RegionInserted(size_t /*index*/) {}
    virtual void RegionRemoved(size_t /*index*/) {}
    virtual void RegionChanged(size_t /*index*/) {}
    virtual void PlayerChanged() {}
    virtual void BasesChanged() {}
    virtual void SummaryChanged() {}
    // New, Open: everything changed (the tree's own reset comes with it).
    virtual void DocumentReset() {}
};

// What the document tells the user.
class DocumentMessages {
  public:
    virtual ~DocumentMessages() = default;
    virtual void Warning(const std::string& text) = 0;
    virtual void LoadFailed(const std::string& path, const std::string& reason) = 0;
    virtual void SaveFailed(const std::string& path, const std::string& reason) = 0;
};

// The storage-identifier warning shown when a file was written by another application.
inline constexpr const char* kStorageIdWarning =
    "Warning:\n\nPlease, note that the storage identifiers don't \n"
    "conform with the ones expected by this application.";

uint32_t GetProgramVersion();

// The document: the presentation tree, regions, player attributes, base addresses, summary
// information, the path name, title and modified flag, and the .sms file format.
//
// Changes that a user makes go through the reversible changes of model/document_changes.h
// (the editor wraps them as undoable commands); the mutators below that send notices are
// their building blocks.
class CKelvaneDoc {
  public:
    CKelvaneDoc();
    ~CKelvaneDoc();

    void SetMessages(DocumentMessages* m) { messages_ = m; }

    // Any number of observers; each also observes the tree.
    void AddObserver(DocumentObserver* observer);
    void RemoveObserver(DocumentObserver* observer);

    // A new presentation: the four fixed nodes, no regions, no player, no path.
    bool OnNewDocument();
    // Loads the file into fresh data and takes it over only when the whole file was read.
    // On failure the load-failure message is given and the document stays exactly as it was
    // (tree, regions, player, bases, summary, path, title, modified flag).
    bool OnOpenDocument(const std::string& path);
    // Saves to path through a temporary file beside it; the old file is replaced only after
    // a complete write. On failure the save-failure message is given, the file at path is
    // untouched and the document keeps its modified state.
    bool OnSaveDocument(const std::string& path);

    // The document stream, storing or loading; the storage is the file's root storage.
    // Loading reads everything (tree and summary included) into fresh objects and takes them
    // over only at the end, so a stream that fails leaves the document alone.
    void Serialize(ArchiveWriter& ar, Storage& storage);
    void Serialize(ArchiveReader& ar, const Storage& storage); // throws ArchiveError

    PresentationTree& Tree() { return tree_; }
    const PresentationTree& Tree() const { return tree_; }

    // Framework data.
    const std::string& GetPathName() const { return pathName_; }
    void SetPathName(const std::string& path); // also sets the title to its file name
    const std::string& GetTitle() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }
    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }

    // Regions and player.
    // The region list itself, for building a document (loading, JSON); edits use the
    // notifying mutators below.
    RegionList& Regions() { return regions_; }
    const RegionList& Regions() const { return regions_; }
    void InsertRegionAt(size_t index, CSmilRegion region);
    void RemoveRegionAt(size_t index);
    void ReplaceRegionAt(size_t index, CSmilRegion region);
    // The whole list at once (one RegionChanged per index that differs, inserts/removals at
    // the end for a change of length).
    void ReplaceRegions(const RegionList& regions);

    const PlayerAttributes& Player() const { return player_; }
    void SetPlayer(const PlayerAttributes& p);
    // The player dialog's OK: clips the regions where the player shrinks against a size
    // already set, stores the attributes and marks the document modified.
    void ApplyPlayerAttributes(uint32_t width, uint32_t height, ColorValue color);

    // Base addresses.
    const std::string& LocalBase() const { return localBase_; }
    const std::string& RemoteBase() const { return remoteBase_; }
    // Stores new base addresses, relabels the Body's clips from the old local base to the
    // new one (also when nothing changed) and marks the document modified.
    void SetBaseAddresses(const std::string& local, const std::string& remote);
    // Plain setter without rebase (loading, building from JSON, undo); sends BasesChanged.
    void SetBaseAddressesRaw(const std::string& local, const std::string& remote);

    uint32_t FileVersion() const { return fileVersion_; }

    SummaryInfo* Summary() { return summary_.get(); }
    const SummaryInfo* Summary() const { return summary_.get(); }
    std::string GetSummaryTitle() const;
    std::string GetSummarySubject() const;
    std::string GetSummaryAuthor() const;
    std::string GetSummaryComments() const;
    SummaryTexts GetSummaryTexts() const;
    // Stores the texts (each one set, changed or not) and sends SummaryChanged.
    void SetSummaryTexts(const SummaryTexts& texts);
    // Stores the fields the edits set, leaving the others as stored, and sends SummaryChanged.
    void ApplySummaryEdits(const SummaryEdits& edits);
    // Puts saved summary properties back as they were stored and sends SummaryChanged.
    void RestoreSummary(const SummaryInfo::SavedProperties& saved);

  private:
    void ResetSummaryForNew();
    bool LoadFile(const std::string& path, std::string& error);
    bool SaveFile(const std::string& path, std::string& error);

    template <typename F> void notify(F&& f) {
        for (DocumentObserver* o : observers_)
            f(*o);
    }

    DocumentMessages* messages_ = nullptr;
    std::vector<DocumentObserver*> observers_;
    PresentationTree tree_;
    RegionList regions_;
    std::string localBase_;
    std::string remoteBase_;
    uint32_t fileVersion_ = 0;
    std::unique_ptr<SummaryInfo> summary_;
    PlayerAttributes player_;
    std::string pathName_;
    std::string title_;
    bool modified_ = false;
};

} // namespace kelvane
