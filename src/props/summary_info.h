#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/storage.h"
#include "props/prop_set.h"

namespace kelvane {

// The stream that holds the summary information in a document's root storage.
inline const std::string kSummaryStreamName = std::string("\005SummaryInformation");

// FMTID_SummaryInformation, F29F85E0-4FF9-1068-AB91-08002B27B3D9, in its stored byte order.
inline constexpr FmtId kFmtIdSummaryInformation = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                                   0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};

// Property IDs of the summary section.
inline constexpr uint32_t kPidCodePage = 1;
inline constexpr uint32_t kPidTitle = 2;
inline constexpr uint32_t kPidSubject = 3;
inline constexpr uint32_t kPidAuthor = 4;
inline constexpr uint32_t kPidKeywords = 5;
inline constexpr uint32_t kPidComments = 6;
inline constexpr uint32_t kPidTemplate = 7;
inline constexpr uint32_t kPidLastAuthor = 8;
inline constexpr uint32_t kPidRevNumber = 9;
inline constexpr uint32_t kPidEditTime = 10;
inline constexpr uint32_t kPidLastPrinted = 11;
inline constexpr uint32_t kPidCreateTime = 12;
inline constexpr uint32_t kPidLastSaveTime = 13;
inline constexpr uint32_t kPidPageCount = 14;
inline constexpr uint32_t kPidWordCount = 15;
inline constexpr uint32_t kPidCharCount = 16;
inline constexpr uint32_t kPidAppName = 18;
inline constexpr uint32_t kPidSecurity = 0x80000002u;
// UTF-8, the encoding of every string value; stored as the 16-bit pattern 0xFDE9.
inline constexpr uint16_t kSummaryCodePage = 65001;

// Texts to store in the summary's text fields, as stored bytes; a field left unset keeps its
// property exactly as it is (or absent when it is absent).
struct SummaryEdits {
    std::optional<std::string> title, subject, author, keywords, comments, templ;
    bool operator==(const SummaryEdits&) const = default;
};

// Document summary information: a property set with one section under
// FMTID_SummaryInformation, a getter and setter per field, and editing-time accounting.
// The set is held, not inherited, so that its sections change only through this class,
// which keeps the summary section bound to them.
class SummaryInfo {
  public:
    SummaryInfo();
    SummaryInfo(const SummaryInfo&) = delete;
    SummaryInfo& operator=(const SummaryInfo&) = delete;

    void SetTitle(const std::string& s);
    std::string GetTitle() const;
    void SetSubject(const std::string& s);
    std::string GetSubject() const;
    void SetAuthor(const std::string& s);
    std::string GetAuthor() const;
    void SetKeywords(const std::string& s);
    std::string GetKeywords() const;
    void SetComments(const std::string& s);
    std::string GetComments() const;
    void SetTemplate(const std::string& s);
    std::string GetTemplate() const;
    void SetLastAuthor(const std::string& s);
    std::string GetLastAuthor() const;
    void IncrementRevision();
    std::string GetRevision() const;
    void AddEditTime();
    std::string GetEditTimeText() const;
    std::string GetLastPrintedText() const;
    void SetCreateTime();
    std::string GetCreateTimeText() const;
    void SetLastSaveTime();
    std::string GetLastSaveTimeText() const;
    void SetPageCount(uint32_t n);
    std::string GetPageCountText() const;
    void SetWordCount(uint32_t n);
    std::string GetWordCountText() const;
    void SetCharCount(uint32_t n);
    std::string GetCharCountText() const;
    void SetAppName(const std::string& s);
    std::string GetAppName() const;
    void SetSecurity(uint32_t n);
    std::string GetSecurityText() const;

    // Stores the set fields of the edits, in the order author, keywords, subject, comments,
    // template, title (the order in which properties that were absent join the table).
    void ApplyEdits(const SummaryEdits& edits);

    // Some properties as stored: for each ID its type, bytes and place in the table, or its
    // absence. Restoring it puts them back so that the stream is written as it was before.
    struct SavedProperties {
        struct Entry {
            uint32_t id = 0;
            std::optional<CPropItem> item; // nullopt: the property was absent
            size_t index = 0;
        };
        bool hadSection = false;
        std::vector<Entry> entries;
    };
    SavedProperties SaveProperties(const std::vector<uint32_t>& ids) const;
    void RestoreProperties(const SavedProperties& saved);
    // The properties of the text fields that the edits set.
    static std::vector<uint32_t> EditedIds(const SummaryEdits& edits);

    void StartEditTimer();
    bool WriteToStorage(Storage* storage);
    bool ReadFromStorage(const Storage* storage);

    // The set's write, read and section removal, keeping the summary section bound: after a
    // read it is the stream's summary section (a new empty one when the stream has none).
    bool WriteTo(PropStream& s);
    bool ReadFrom(PropStream& s);
    void RemoveAllSections();

    // The property set, to look at (its header, its other sections).
    const CPropSet& PropertySet() const { return set_; }

    // The summary section; nullptr only after RemoveAllSections, until the next setter.
    CPropSection* Section() { return section_; }
    const CPropSection* Section() const { return section_; }

  private:
    CPropSection* BoundSection();
    std::string GetText(uint32_t id) const;
    std::string GetCountText(uint32_t id) const;
    std::string GetDateText(uint32_t id) const;
    void SetText(uint32_t id, const std::string& s);
    void SetCount(uint32_t id, uint32_t n);
    void SetFileTime(uint32_t id, uint64_t ft);
    uint64_t TotalEditTime() const;

    CPropSet set_;
    CPropSection* section_ = nullptr;
    uint64_t editStart_ = 0;
};

} // namespace kelvane
