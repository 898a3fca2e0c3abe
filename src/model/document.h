#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "model/archive.h"
#include "model/region.h"
#include "props/storage.h"
#include "props/summary_info.h"

namespace kelvane {

inline constexpr const char* kAppTitle = "Kelvane";
inline constexpr const char* kDocumentStreamName = "Contents";

// File versions that change how a file is read.
inline constexpr uint32_t kVersionNewKinds = 65568;      // below: old kind numbering
inline constexpr uint32_t kVersionBaseAddresses = 65555; // at or below: no base addresses

// Update hints from the document to its view.
enum UpdateHint : int {
    HintClearTree = 1,
    HintLoadTree = 2,
    HintSaveTree = 4,
    HintRebase = 6,
};

// What a hint carries: the archive (load or save) or the old local base address (rebase).
struct HintObject {
    ArchiveReader* in = nullptr;
    ArchiveWriter* out = nullptr;
    uint32_t fileVersion = 0;
    const std::string* oldLocalBase = nullptr;
    const std::string* newLocalBase = nullptr;
};

// The document's view: keeps the presentation tree and answers the update hints.
class DocumentListener {
  public:
    virtual ~DocumentListener() = default;
    virtual void OnDocumentUpdate(int hint, const HintObject& object) = 0;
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

// The document: regions, player attributes, base addresses, summary information, the path
// name, title and modified flag, and the .sms file format. The tree itself is the
// listener's; it is stored and loaded through the update hints.
class CKelvaneDoc {
  public:
    CKelvaneDoc();
    ~CKelvaneDoc();

    void SetListener(DocumentListener* l) { listener_ = l; }
    void SetMessages(DocumentMessages* m) { messages_ = m; }

    bool OnNewDocument();
    // Loads the file. On failure the load-failure message is given and the document holds a
    // new presentation.
    bool OnOpenDocument(const std::string& path);
    // Saves to path through a temporary file beside it; the old file is replaced only after
    // a complete write. On failure the save-failure message is given, the file at path is
    // untouched and the document keeps its modified state.
    bool OnSaveDocument(const std::string& path);

    // The document stream, storing or loading; the storage is the file's root storage.
    void Serialize(ArchiveWriter& ar, Storage& storage);
    void Serialize(ArchiveReader& ar, const Storage& storage); // throws ArchiveError

    void UpdateAllViews(int hint, const HintObject& object);

    // Framework data.
    const std::string& GetPathName() const { return pathName_; }
    void SetPathName(const std::string& path); // also sets the title to its file name
    const std::string& GetTitle() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }
    bool IsModified() const { return modified_; }
    void SetModifiedFlag(bool modified = true) { modified_ = modified; }

    // Regions and player.
    RegionList& Regions() { return regions_; }
    const RegionList& Regions() const { return regions_; }
    const PlayerAttributes& Player() const { return player_; }
    void SetPlayer(const PlayerAttributes& p) { player_ = p; }
    void ApplyPlayerAttributes(uint32_t width, uint32_t height, ColorValue color);

    // Base addresses.
    const std::string& LocalBase() const { return localBase_; }
    const std::string& RemoteBase() const { return remoteBase_; }
    // Stores new base addresses, sends HintRebase with the old and the new local one (also
    // when nothing changed) and marks the document modified.
    void SetBaseAddresses(const std::string& local, const std::string& remote);
    // Plain setter without hint (loading, building from JSON).
    void SetBaseAddressesRaw(const std::string& local, const std::string& remote) {
        localBase_ = local;
        remoteBase_ = remote;
    }

    uint32_t FileVersion() const { return fileVersion_; }

    SummaryInfo* Summary() { return summary_.get(); }
    const SummaryInfo* Summary() const { return summary_.get(); }
    std::string GetSummaryTitle() const;
    std::string GetSummarySubject() const;
    std::string GetSummaryAuthor() const;
    std::string GetSummaryComments() const;

  private:
    void ResetSummaryForNew();
    bool LoadFile(const std::string& path, std::string& error);
    bool SaveFile(const std::string& path, std::string& error);

    DocumentListener* listener_ = nullptr;
    DocumentMessages* messages_ = nullptr;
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
