#include "model/document.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "base/piece_pipeline.h"
#include "model/compound_file.h"
#include "model/document_changes.h"
#include "model/presentation_tree.h"
#include "model/tree_archive.h"
#include "model/tree_ops.h"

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

void CKelvaneDoc::AddObserver(DocumentObserver* observer) {
    if (!observer || std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
        return;
    observers_.push_back(observer);
    tree_.AddObserver(observer);
}

void CKelvaneDoc::RemoveObserver(DocumentObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
    tree_.RemoveObserver(observer);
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
    {
        // One reset for the observers, not a notice per fixed node.
        PresentationTree fresh;
        BuildInitialTree(fresh);
        tree_.Swap(fresh);
    }
    notify([](DocumentObserver& o) { o.DocumentReset(); });
    return true;
}

bool CKelvaneDoc::OnOpenDocument(const std::string& path) {
    std::string error;
    if (!LoadFile(path, error)) {
        // Serialize takes nothing over unless the whole stream was read: the open
        // presentation stays as it was.
        if (messages_)
            messages_->LoadFailed(path, error);
        return false;
    }
    SetPathName(path);
    modified_ = false;
    notify([](DocumentObserver& o) { o.DocumentReset(); });
    return true;
}

bool CKelvaneDoc::LoadFile(const std::string& path, std::string& error) {
    // The document stream is read a piece at a time straight into the tree; the other
    // streams are small and read whole.
    CompoundFileStorage storage;
    const std::string streamName(kDocumentStreamName);
    if (!storage.LoadFromFile(path, error, streamName))
        return false;
    ArchiveSource* contents = storage.KeptStream();
    if (!contents) {
        error = "the file holds no presentation (it has no \"" + streamName + "\" stream)";
        return false;
    }
    try {
        ArchiveReader ar(*contents, storage.KeptStreamSize());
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

namespace {

// The document stream on its way into the file: opened in the compound file when its first
// bytes come, which is after the summary stream was written whole, so that the streams lie in
// the file in the order of their names as they always did. After the first piece the pieces
// go into the file on a thread of their own while the next records are put together; nothing
// else writes to the compound file until Finish has returned.
class ContentsSink : public ArchiveSink {
  public:
    explicit ContentsSink(CompoundFileWriter& file)
        : file_(file), pieces_([this](std::string_view bytes,
                                      std::string& reason) { return put(bytes, reason); },
                               kPiece) {}
    void Write(std::string_view bytes) override {
        if (!pieces_.Write(bytes))
            Finish();
    }
    // Waits until every piece is in the file; throws ArchiveError for the first that failed.
    void Finish() {
        std::string reason;
        if (!pieces_.Finish(reason))
            throw ArchiveError(reason);
    }

  private:
    static constexpr size_t kPiece = 256 * 1024;
    bool put(std::string_view bytes, std::string& reason) {
        if ((!file_.StreamOpen() && !file_.BeginStream(kDocumentStreamName)) ||
            !file_.AppendToStream(bytes)) {
            reason = file_.Error();
            return false;
        }
        return true;
    }

    CompoundFileWriter& file_;
    PiecePipeline pieces_;
};

} // namespace

bool CKelvaneDoc::SaveFile(const std::string& path, std::string& error) {
    // The records go through a small buffer straight into the compound file, which libgsf
    // writes straight into the temporary file: no copy of the stream or the file is held.
    CompoundFileWriter file;
    if (!file.Open(path, error))
        return false;
    ContentsSink sink(file);
    ArchiveWriter ar(&sink);
    try {
        Serialize(ar, file);
        ar.Flush();
        sink.Finish();
        if (!file.StreamOpen() && !file.BeginStream(kDocumentStreamName))
            throw ArchiveError(file.Error());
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
    if (!file.EndStream()) {
        error = file.Error().empty() ? "the document stream cannot be stored" : file.Error();
        return false;
    }
    return file.Finish(error);
}

void CKelvaneDoc::Serialize(ArchiveWriter& ar, Storage& storage) {
    fileVersion_ = GetProgramVersion();
    ar.WriteU32(fileVersion_);
    ar.WriteString(kAppTitle);
    if (summary_)
        summary_->WriteToStorage(&storage);

    SaveTreeRecords(tree_, ar);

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
    auto summary = std::make_unique<SummaryInfo>();
    summary->StartEditTimer();
    summary->ReadFromStorage(&storage);

    PresentationTree tree;
    LoadTreeRecords(tree, ar, version);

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
    summary_ = std::move(summary);
    tree_.Swap(tree);
}

void CKelvaneDoc::InsertRegionAt(size_t index, CSmilRegion region) {
    index = std::min(index, regions_.GetRegionCount());
    regions_.InsertRegionAt(index, std::move(region));
    notify([&](DocumentObserver& o) { o.RegionInserted(index); });
}

void CKelvaneDoc::RemoveRegionAt(size_t index) {
    if (index >= regions_.GetRegionCount())
        return;
    regions_.RemoveRegionAt(index);
    notify([&](DocumentObserver& o) { o.RegionRemoved(index); });
}

void CKelvaneDoc::ReplaceRegionAt(size_t index, CSmilRegion region) {
    if (index >= regions_.GetRegionCount())
        return;
    regions_.At(index) = std::move(region);
    notify([&](DocumentObserver& o) { o.RegionChanged(index); });
}

void CKelvaneDoc::ReplaceRegions(const RegionList& regions) {
    const size_t common = std::min(regions.GetRegionCount(), regions_.GetRegionCount());
    for (size_t i = 0; i < common; ++i)
        if (!(regions_.At(i) == regions.At(i)))
            ReplaceRegionAt(i, regions.At(i));
    while (regions_.GetRegionCount() > regions.GetRegionCount())
        RemoveRegionAt(regions_.GetRegionCount() - 1);
    for (size_t i = regions_.GetRegionCount(); i < regions.GetRegionCount(); ++i)
        InsertRegionAt(i, regions.At(i));
}

void CKelvaneDoc::SetPlayer(const PlayerAttributes& p) {
    player_ = p;
    notify([](DocumentObserver& o) { o.PlayerChanged(); });
}

void CKelvaneDoc::ApplyPlayerAttributes(uint32_t width, uint32_t height, ColorValue color) {
    ChangePlayer change(PlayerAttributes{height, width, color});
    change.Apply(*this);
    modified_ = true;
}

void CKelvaneDoc::SetBaseAddressesRaw(const std::string& local, const std::string& remote) {
    localBase_ = local;
    remoteBase_ = remote;
    notify([](DocumentObserver& o) { o.BasesChanged(); });
}

void CKelvaneDoc::SetBaseAddresses(const std::string& local, const std::string& remote) {
    ChangeBaseAddresses change(local, remote);
    change.Apply(*this);
    modified_ = true;
}

SummaryTexts CKelvaneDoc::GetSummaryTexts() const {
    SummaryTexts t;
    if (!summary_)
        return t;
    t.title = summary_->GetTitle();
    t.subject = summary_->GetSubject();
    t.author = summary_->GetAuthor();
    t.keywords = summary_->GetKeywords();
    t.comments = summary_->GetComments();
    t.templ = summary_->GetTemplate();
    return t;
}

void CKelvaneDoc::SetSummaryTexts(const SummaryTexts& t) {
    if (!summary_)
        return;
    summary_->SetAuthor(t.author);
    summary_->SetKeywords(t.keywords);
    summary_->SetSubject(t.subject);
    summary_->SetComments(t.comments);
    summary_->SetTemplate(t.templ);
    summary_->SetTitle(t.title);
    notify([](DocumentObserver& o) { o.SummaryChanged(); });
}

void CKelvaneDoc::ApplySummaryEdits(const SummaryEdits& edits) {
    if (!summary_)
        return;
    summary_->ApplyEdits(edits);
    notify([](DocumentObserver& o) { o.SummaryChanged(); });
}

void CKelvaneDoc::RestoreSummary(const SummaryInfo::SavedProperties& saved) {
    if (!summary_)
        return;
    summary_->RestoreProperties(saved);
    notify([](DocumentObserver& o) { o.SummaryChanged(); });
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
