/*
 * Keeps a document's summary fields (texts, counts and times) as properties of one section in a
 * property set, and moves that set to and from a named stream in a storage. The named accessors
 * come down to a few typed helpers: setters pass through BoundSection, which makes the section
 * when there is none, while getters give an empty text when the section or value is missing.
 * section_ is a borrowed pointer into set_, so whatever replaces or drops the sections must rebind
 * or clear it. Edit time is a stored total plus the time since StartEditTimer. SaveProperties,
 * called before ApplyEdits, keeps what RestoreProperties needs to undo the edits.
 */
#include "props/summary_info.h"

#include <array>
#include <limits>
#include <optional>
#include <utility>

#include "base/clock.h"
#include "base/little_endian.h"

namespace kelvane {

namespace {

// The unsigned decimal number the text begins with ("%lu" style: leading white space and a
// plus sign are skipped), 0 when it does not begin with one. Saturates instead of wrapping.
uint64_t LeadingNumber(std::string_view s) {
    size_t i = 0;
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')))
        ++i;
    if (i < s.size() && s[i] == '+')
        ++i;
    uint64_t v = 0;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const uint64_t d = static_cast<uint64_t>(s[i] - '0');
        // Tests before multiplying, so v * 10 + d cannot wrap. With v at 1844674407370955161, a
        // digit 5 passes and gives exactly the maximum, while a 6 lowers the bound to
        // 1844674407370955160 and returns the maximum early.
        if (v > (kMax - d) / 10)
            return kMax;
        v = v * 10 + d;
    }
    return v;
}

std::string Decimal(uint64_t v) {
    return std::to_string(v);
}

} // namespace

// Fills every field with an empty or zero value, so the properties exist from the start.
// SetProperty appends an ID it does not find, so the order of the calls here is the order of the
// property table.
SummaryInfo::SummaryInfo() {
    set_.SetClassId(kFmtIdSummaryInformation);
    section_ = set_.GetSection(kFmtIdSummaryInformation);
    section_->SetProperty(kPidCodePage, LittleEndianBytes<uint16_t>(kSummaryCodePage), kVtI2);
    for (uint32_t id : {kPidTitle, kPidSubject, kPidAuthor, kPidKeywords, kPidComments,
                        kPidTemplate, kPidLastAuthor})
        SetText(id, "");
    // Starts at "0" so that the first IncrementRevision gives "1".
    SetText(kPidRevNumber, "0");
    // Last saved comes before created, as the table of a new document has them.
    for (uint32_t id : {kPidEditTime, kPidLastPrinted, kPidLastSaveTime, kPidCreateTime})
        SetFileTime(id, 0);
    for (uint32_t id : {kPidPageCount, kPidWordCount, kPidCharCount})
        SetCount(id, 0);
    SetText(kPidAppName, "");
    SetCount(kPidSecurity, 0);
}

// Setters go through here because section_ is null after RemoveAllSections. The section made here
// is empty: the constructor's default properties do not come back.
CPropSection* SummaryInfo::BoundSection() {
    if (!section_)
        section_ = set_.GetSection(kFmtIdSummaryInformation);
    return section_;
}

bool SummaryInfo::WriteTo(PropStream& s) {
    return set_.WriteTo(s);
}

bool SummaryInfo::ReadFrom(PropStream& s) {
    const bool ok = set_.ReadFrom(s);
    // Reading replaces the sections, which would leave the old pointer dangling, so it is looked
    // up again even when the read failed. A set without this section gets an empty one, so
    // section_ is not null afterwards.
    section_ = set_.GetSection(kFmtIdSummaryInformation);
    return ok;
}

void SummaryInfo::RemoveAllSections() {
    set_.RemoveAllSections();
    // set_ owned the section and has just destroyed it.
    section_ = nullptr;
}

// --- value access -------------------------------------------------------------

std::string SummaryInfo::GetText(uint32_t id) const {
    if (!section_)
        return {};
    auto v = section_->GetProperty(id);
    if (!v)
        return {};
    // The payload of a string includes its NUL, so the text is cut there; without a NUL, find
    // gives npos and the whole payload is taken.
    return std::string(v->substr(0, v->find('\0')));
}

std::string SummaryInfo::GetCountText(uint32_t id) const {
    if (!section_)
        return {};
    auto v = section_->GetProperty(id);
    // The type code is not checked, only that four bytes are there to load. A 16-bit value
    // therefore reads as an empty text, as a missing one does, while a stored zero reads as "0".
    if (!v || v->size() < 4)
        return {};
    return Decimal(LoadLittleEndian<uint32_t>(v->data()));
}

std::string SummaryInfo::GetDateText(uint32_t id) const {
    if (!section_)
        return {};
    auto v = section_->GetProperty(id);
    if (!v || v->size() < 8)
        return {};
    const uint64_t ft = LoadLittleEndian<uint64_t>(v->data());
    // Zero is what the constructor stores for a time not yet set, so it shows as empty rather than
    // as a date.
    if (ft == 0)
        return {};
    return clock::LocalDateTimeText(clock::FileTimeToUnix(ft));
}

void SummaryInfo::SetText(uint32_t id, const std::string& s) {
    BoundSection()->SetProperty(id, s, kVtLpstr);
}

void SummaryInfo::SetCount(uint32_t id, uint32_t n) {
    BoundSection()->SetProperty(id, LittleEndianBytes<uint32_t>(n), kVtI4);
}

void SummaryInfo::SetFileTime(uint32_t id, uint64_t ft) {
    BoundSection()->SetProperty(id, LittleEndianBytes<uint64_t>(ft), kVtFiletime);
}

// --- fields -----------------------------------------------------------------

void SummaryInfo::SetTitle(const std::string& s) {
    SetText(kPidTitle, s);
}
std::string SummaryInfo::GetTitle() const {
    return GetText(kPidTitle);
}
void SummaryInfo::SetSubject(const std::string& s) {
    SetText(kPidSubject, s);
}
std::string SummaryInfo::GetSubject() const {
    return GetText(kPidSubject);
}
void SummaryInfo::SetAuthor(const std::string& s) {
    SetText(kPidAuthor, s);
}
std::string SummaryInfo::GetAuthor() const {
    return GetText(kPidAuthor);
}
void SummaryInfo::SetKeywords(const std::string& s) {
    SetText(kPidKeywords, s);
}
std::string SummaryInfo::GetKeywords() const {
    return GetText(kPidKeywords);
}
void SummaryInfo::SetComments(const std::string& s) {
    SetText(kPidComments, s);
}
std::string SummaryInfo::GetComments() const {
    return GetText(kPidComments);
}
void SummaryInfo::SetTemplate(const std::string& s) {
    SetText(kPidTemplate, s);
}
std::string SummaryInfo::GetTemplate() const {
    return GetText(kPidTemplate);
}
void SummaryInfo::SetLastAuthor(const std::string& s) {
    SetText(kPidLastAuthor, s);
}
std::string SummaryInfo::GetLastAuthor() const {
    return GetText(kPidLastAuthor);
}

void SummaryInfo::IncrementRevision() {
    const uint64_t rev = LeadingNumber(GetText(kPidRevNumber));
    // At the maximum the number stays put instead of wrapping to 0. Otherwise "7" becomes "8", and
    // a text that does not begin with a number becomes "1".
    const uint64_t next = rev == std::numeric_limits<uint64_t>::max() ? rev : rev + 1;
    SetText(kPidRevNumber, Decimal(next));
}
std::string SummaryInfo::GetRevision() const {
    return GetText(kPidRevNumber);
}

// Computes the total without storing it, in 100-nanosecond FILETIME units. A missing or too short
// property counts as 0.
uint64_t SummaryInfo::TotalEditTime() const {
    uint64_t total = 0;
    if (section_) {
        auto v = section_->GetProperty(kPidEditTime);
        if (v && v->size() >= 8)
            total = LoadLittleEndian<uint64_t>(v->data());
    }
    // A clock set back since the timer started adds nothing rather than wrapping around.
    const uint64_t now = clock::NowFileTime();
    const uint64_t elapsed = now > editStart_ ? now - editStart_ : 0;
    return total + elapsed;
}

// Leaves editStart_ where it is, so StartEditTimer has to follow before the total is used again.
// With 100 stored and 50 elapsed this stores 150, and a reading at that same moment would give
// 200.
void SummaryInfo::AddEditTime() {
    SetFileTime(kPidEditTime, TotalEditTime());
}

std::string SummaryInfo::GetEditTimeText() const {
    // 600000000 units of 100 ns make one minute, and the division drops the rest: 1500000000
    // units, or 150 seconds, show as "2 min".
    return Decimal(TotalEditTime() / 600000000ULL) + " min";
}

std::string SummaryInfo::GetLastPrintedText() const {
    return GetDateText(kPidLastPrinted);
}
void SummaryInfo::SetCreateTime() {
    SetFileTime(kPidCreateTime, clock::NowFileTime());
}
std::string SummaryInfo::GetCreateTimeText() const {
    return GetDateText(kPidCreateTime);
}
void SummaryInfo::SetLastSaveTime() {
    SetFileTime(kPidLastSaveTime, clock::NowFileTime());
}
std::string SummaryInfo::GetLastSaveTimeText() const {
    return GetDateText(kPidLastSaveTime);
}
void SummaryInfo::SetPageCount(uint32_t n) {
    SetCount(kPidPageCount, n);
}
std::string SummaryInfo::GetPageCountText() const {
    return GetCountText(kPidPageCount);
}
void SummaryInfo::SetWordCount(uint32_t n) {
    SetCount(kPidWordCount, n);
}
std::string SummaryInfo::GetWordCountText() const {
    return GetCountText(kPidWordCount);
}
void SummaryInfo::SetCharCount(uint32_t n) {
    SetCount(kPidCharCount, n);
}
std::string SummaryInfo::GetCharCountText() const {
    return GetCountText(kPidCharCount);
}
void SummaryInfo::SetAppName(const std::string& s) {
    SetText(kPidAppName, s);
}
std::string SummaryInfo::GetAppName() const {
    return GetText(kPidAppName);
}
void SummaryInfo::SetSecurity(uint32_t n) {
    SetCount(kPidSecurity, n);
}
std::string SummaryInfo::GetSecurityText() const {
    return GetCountText(kPidSecurity);
}

namespace {

// Each text an edit can carry, with the property it sets, in the order they are applied.
std::array<std::pair<const std::optional<std::string>*, uint32_t>, 6>
EditedFields(const SummaryEdits& e) {
    // The entries point into e, so the array must not outlive it.
    return {{{&e.author, kPidAuthor},
             {&e.keywords, kPidKeywords},
             {&e.subject, kPidSubject},
             {&e.comments, kPidComments},
             {&e.templ, kPidTemplate},
             {&e.title, kPidTitle}}};
}

} // namespace

// An edit without a value leaves its property alone, while an empty string is a value and blanks
// the text.
void SummaryInfo::ApplyEdits(const SummaryEdits& e) {
    for (const auto& [value, id] : EditedFields(e))
        if (value->has_value())
            SetText(id, **value);
}

// Walks the same list as ApplyEdits, so it names exactly the properties that call would set; pass
// the result to SaveProperties beforehand.
std::vector<uint32_t> SummaryInfo::EditedIds(const SummaryEdits& e) {
    std::vector<uint32_t> ids;
    for (const auto& [value, id] : EditedFields(e))
        if (value->has_value())
            ids.push_back(id);
    return ids;
}

SummaryInfo::SavedProperties SummaryInfo::SaveProperties(const std::vector<uint32_t>& ids) const {
    SavedProperties saved;
    // Recorded apart from the entries, since a missing section and a section lacking these
    // properties are undone differently.
    saved.hadSection = section_ != nullptr;
    for (uint32_t id : ids) {
        SavedProperties::Entry e;
        e.id = id;
        if (section_) {
            if (const auto at = section_->FindPropertyIndex(id)) {
                // Copies the whole item, so type and bytes survive later changes to the section.
                // An absent property keeps its entry with no item, which tells RestoreProperties
                // to remove it.
                e.item = section_->Properties()[*at];
                e.index = *at;
            }
        }
        saved.entries.push_back(std::move(e));
    }
    return saved;
}

void SummaryInfo::RestoreProperties(const SavedProperties& saved) {
    if (!saved.hadSection) {
        // The setters made the section; without it the set was empty.
        RemoveAllSections();
        return;
    }
    CPropSection* section = BoundSection();
    // Those that were absent leave first, so that the kept places count as they did.
    for (const SavedProperties::Entry& e : saved.entries)
        if (!e.item)
            section->RemoveProperty(e.id);
    // Setters change a present property in place and append an absent one, so after edits alone
    // the table is back in its old order by now and this only puts the old values back. The index
    // matters when a property has been removed since.
    for (const SavedProperties::Entry& e : saved.entries)
        if (e.item)
            section->RestoreProperty(*e.item, e.index);
}

void SummaryInfo::StartEditTimer() {
    editStart_ = clock::NowFileTime();
}

// --- storage ----------------------------------------------------------------

bool SummaryInfo::WriteToStorage(Storage* storage) {
    if (!storage)
        return false;
    // The set is built in memory first, so a failure to encode it leaves the storage untouched.
    PropStream s;
    if (!WriteTo(s))
        return false;
    if (!storage->WriteStream(kSummaryStreamName, s.TakeBytes()))
        return false;
    return storage->Commit();
}

bool SummaryInfo::ReadFromStorage(const Storage* storage) {
    if (!storage)
        return false;
    // A missing stream returns before anything is replaced, so the current properties stay.
    std::optional<std::string> bytes = storage->ReadStream(kSummaryStreamName);
    if (!bytes)
        return false;
    PropStream s(std::move(*bytes));
    // Unlike the earlier exits, a failure here can leave the set changed, since sections read
    // completely are kept.
    return ReadFrom(s);
}

} // namespace kelvane
