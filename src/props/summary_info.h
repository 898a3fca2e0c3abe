#pragma once
#include <cstdint>
#include <string>

#include "props/prop_set.h"
#include "props/storage.h"

namespace kelvane {

// The stream that holds the summary information in a document's root storage.
inline const std::string kSummaryStreamName = std::string("\005SummaryInformation");

// Document summary information: a property set with one section under
// FMTID_SummaryInformation, a getter and setter per field, and editing-time accounting.
class SummaryInfo : public CPropSet {
public:
    SummaryInfo();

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

    void StartEditTimer();
    bool WriteToStorage(Storage* storage);
    bool ReadFromStorage(const Storage* storage);

    CPropSection* Section() { return section_; }
    const CPropSection* Section() const { return section_; }

private:
    CPropSection* section_ = nullptr;
    uint64_t editStart_ = 0;
};

}  // namespace kelvane
