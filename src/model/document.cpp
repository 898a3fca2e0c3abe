#include "model/document.h"

#include <new>
#include <stdexcept>

#include "model/compound_file.h"
#include "model/presentation_tree.h"
#include "model/tree_archive.h"

namespace kelvane {

namespace {
constexpr const char* kUntitled = "Untitled";
} // namespace

uint32_t GetProgramVersion() {
#if defined(KELVANE_VERSION_MAJOR) && defined(KELVANE_VERSION_MINOR) &&                            \
    defined(KELVANE_VERSION_TWEAK)
    // The third part of the product version does not take part in the number.
    constexpr uint32_t a = KELVANE_VERSION_MAJOR;
    constexpr uint32_t b = KELVANE_VERSION_MINOR;
    constexpr uint32_t d = KELVANE_VERSION_TWEAK;
    return ((a & 0xFF) << 16) | ((b & 0xFF) << 8) | (d & 0xFF);
#else
    return 0x00010000;
#endif
}

CKelvaneDoc::CKelvaneDoc() {
    ResetSummaryForNew();
}

CKelvaneDoc::~CKelvaneDoc() = default;

void CKelvaneDoc::ResetSummaryForNew() {
    summary_ = std::make_unique<SummaryInfo>();
    summary_->StartEditTimer();
    summary_->SetCreateTime();
    summary_->SetAppName(kAppTitle);
}

void CKelvaneDoc::UpdateAllViews(int hint, const HintObject& object) {
    if (listener_)
        listener_->OnDocumentUpdate(hint, object);
}

void CKelvaneDoc::SetPathName(const std::string& path) {
    pathName_ = path;
    size_t sep = path.find_last_of("/\\");
    title_ = sep == std::string::npos ? path : path.substr(sep + 1);
}

bool CKelvaneDoc::OnNewDocument() {
    pathName_.clear();
    title_ = kUntitled;
    modified_ = false;
    regions_.RemoveAllRegions();
    ResetSummaryForNew();
    player_ = PlayerAttributes{0, 0, kNoColor};
    UpdateAllViews(HintClearTree, HintObject{});
    return true;
}

bool CKelvaneDoc::OnOpenDocument(const std::string& path) {
    summary_ = std::make_unique<SummaryInfo>();
    summary_->StartEditTimer();

    std::string error;
    if (!LoadFile(path, error)) {
        if (messages_)
            messages_->LoadFailed(path, error);
        // Whatever was read so far is discarded: the user gets a new presentation.
        OnNewDocument();
        return false;
    }
    SetPathName(path);
    modified_ = false;
    return true;
}

bool CKelvaneDoc::LoadFile(const std::string& path, std::string& error) {
    CompoundFileStorage storage;
    if (!storage.LoadFromFile(path, error))
        return false;
    const std::string* contents = storage.FindStream(kDocumentStreamName);
    if (!contents) {
        error = "the file holds no presentation (it has no \"" + std::string(kDocumentStreamName) +
                "\" stream)";
        return false;
    }
    try {
        ArchiveReader ar(*contents);
        Serialize(ar, storage);
    } catch (const ArchiveError& e) {
        error = e.what();
        return false;
    } catch (const std::bad_alloc&) {
        error = "the document is too large to be loaded";
        return false;
    } catch (const std::length_error&) {
        error = "the document is too large to be loaded";
        return false;
    } catch (const std::exception& e) {
        error = std::string("the document cannot be read: ") + e.what();
        return false;
    }
    return true;
}

bool CKelvaneDoc::OnSaveDocument(const std::string& path) {
    if (summary_) {
        summary_->SetLastSaveTime();
        summary_->IncrementRevision();
        summary_->SetLastAuthor(summary_->GetAuthor());
        summary_->AddEditTime();
        summary_->StartEditTimer();
    }
    std::string error;
    if (!SaveFile(path, error)) {
        if (messages_)
            messages_->SaveFailed(path, error);
        return false;
    }
    SetPathName(path);
    modified_ = false;
    return true;
}

bool CKelvaneDoc::SaveFile(const std::string& path, std::string& error) {
    CompoundFileStorage storage;
    ArchiveWriter ar;
    try {
        Serialize(ar, storage);
    } catch (const ArchiveError& e) {
        error = e.what();
        return false;
    } catch (const std::bad_alloc&) {
        error = "there is not enough memory to save the document";
        return false;
    } catch (const std::exception& e) {
        error = std::string("the document cannot be written: ") + e.what();
        return false;
    }
    if (!storage.WriteStream(kDocumentStreamName, ar.TakeBytes())) {
        error = "the document stream cannot be stored";
        return false;
    }
    return storage.SaveToFile(path, error);
}

void CKelvaneDoc::Serialize(ArchiveWriter& ar, Storage& storage) {
    fileVersion_ = GetProgramVersion();
    ar.WriteU32(fileVersion_);
    ar.WriteString(kAppTitle);
    if (summary_)
        summary_->WriteToStorage(&storage);

    size_t before = ar.Bytes().size();
    HintObject hint;
    hint.out = &ar;
    hint.fileVersion = fileVersion_;
    UpdateAllViews(HintSaveTree, hint);
    // A stream without the tree could not be read back.
    if (ar.Bytes().size() == before)
        throw ArchiveError("there is no presentation tree to save");

    ar.WriteU32(player_.height);
    ar.WriteU32(player_.width);
    ar.WriteU32(player_.color);
    ar.WriteString(localBase_);
    ar.WriteString(remoteBase_);
    regions_.Store(ar);
}

void CKelvaneDoc::Serialize(ArchiveReader& ar, const Storage& storage) {
    // Everything is read into locals first and taken over only when the whole stream has
    // been read, so that a damaged file leaves the document's own values alone.
    uint32_t version = ar.ReadU32();
    std::string storageId = ar.ReadString();
    if (storageId != kAppTitle && messages_)
        messages_->Warning(kStorageIdWarning);
    if (summary_)
        summary_->ReadFromStorage(&storage);

    HintObject hint;
    hint.in = &ar;
    hint.fileVersion = version;
    if (listener_) {
        UpdateAllViews(HintLoadTree, hint);
    } else {
        // Nobody keeps the tree; read its records anyway to reach the fields behind them.
        PresentationTree scratch;
        LoadTreeRecords(scratch, ar, version);
    }

    PlayerAttributes player;
    player.height = ar.ReadU32();
    player.width = ar.ReadU32();
    player.color = ar.ReadU32();
    std::string local = localBase_;
    std::string remote = remoteBase_;
    if (version > kVersionBaseAddresses) {
        local = ar.ReadString();
        remote = ar.ReadString();
    }
    RegionList regions;
    regions.Load(ar);

    fileVersion_ = version;
    player_ = player;
    localBase_ = std::move(local);
    remoteBase_ = std::move(remote);
    regions_ = std::move(regions);
}

void CKelvaneDoc::ApplyPlayerAttributes(uint32_t width, uint32_t height, ColorValue color) {
    // Only a player that shrinks against a size already set clips the regions.
    if (width < player_.width)
        regions_.ClipRegionWidths(width);
    if (height < player_.height)
        regions_.ClipRegionHeights(height);
    player_.height = height;
    player_.width = width;
    player_.color = color;
    modified_ = true;
}

void CKelvaneDoc::SetBaseAddresses(const std::string& local, const std::string& remote) {
    std::string oldLocal = localBase_;
    localBase_ = local;
    remoteBase_ = remote;
    HintObject hint;
    hint.oldLocalBase = &oldLocal;
    hint.newLocalBase = &localBase_;
    UpdateAllViews(HintRebase, hint);
    modified_ = true;
}

std::string CKelvaneDoc::GetSummaryTitle() const {
    return summary_ ? summary_->GetTitle() : "";
}
std::string CKelvaneDoc::GetSummarySubject() const {
    return summary_ ? summary_->GetSubject() : "";
}
std::string CKelvaneDoc::GetSummaryAuthor() const {
    return summary_ ? summary_->GetAuthor() : "";
}
std::string CKelvaneDoc::GetSummaryComments() const {
    return summary_ ? summary_->GetComments() : "";
}

} // namespace kelvane
