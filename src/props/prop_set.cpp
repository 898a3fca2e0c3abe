/*
 * Holds typed properties in sections and converts them to and from a little-endian byte layout. A
 * set is a 28-byte head, a table of section ids and offsets, then the sections; a section is an
 * 8-byte head, a table of property ids and offsets, then the values. Writers reserve a table as
 * zeros, write what follows and seek back to fill it in, then return to the end. Readers follow
 * the offsets and charge one shared PropReadBudget for what they read. Value lengths are worked
 * out by EncodedPropLength, for storing as well as for reading.
 */
#include "props/prop_set.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/little_endian.h"

namespace kelvane {

namespace {

// How a value states its length: Fixed by its type, Counted by a leading 4-byte count of bytes,
// Wide by a leading 4-byte count of 2-byte units. None marks a type that is not supported.
enum class Enc { None, Fixed, Counted, Wide };

struct Encoding {
    Enc kind = Enc::None;
    size_t size = 0; // element size of fixed-size types
};

// Expects the type without its vector bit. The sizes leave out padding, which CPropItem::WriteTo
// adds.
Encoding BaseEncoding(uint32_t type) {
    switch (type) {
    case 0:
        // Size 0 is still a supported type: it takes no bytes, unlike None, which is refused.
        return {Enc::Fixed, 0};
    case 2:
    case 11:
        return {Enc::Fixed, 2};
    case 3:
    case 4:
        return {Enc::Fixed, 4};
    case 5:
    case 6:
    case 7:
    case 20:
    case 64:
        return {Enc::Fixed, 8};
    case 72:
        return {Enc::Fixed, 16};
    case 8:
    case 30:
    case 65:
    case 66:
    case 67:
    case 68:
    case 69:
    case 70:
    case 71:
    case 73:
    case 74:
    case 75:
        return {Enc::Counted, 0};
    case 31:
        return {Enc::Wide, 0};
    default:
        return {Enc::None, 0};
    }
}

Encoding TypeEncoding(uint32_t type, bool& vector) {
    // The bit is removed before the lookup, so a vector is supported exactly when its element type
    // is.
    vector = (type & kVtVector) != 0;
    return BaseEncoding(vector ? type & ~kVtVector : type);
}

// Types whose value is handed over as text and stored counted with its NUL.
bool IsByteStringType(uint32_t type) {
    // Compares the type with its vector bit, so a vector of strings is not text and has to be
    // supplied already encoded.
    return type == kVtBstr || type == kVtLpstr || (type >= kVtStream && type <= kVtStoredObject);
}

// The length of the element at pos, or nullopt when it does not fit.
std::optional<uint64_t> ElementLength(const Encoding& e, std::string_view bytes, uint64_t pos) {
    // A position past the end leaves 0 bytes, so the subtraction cannot wrap.
    const uint64_t left = pos <= bytes.size() ? bytes.size() - pos : 0;
    uint64_t len = 0;
    switch (e.kind) {
    case Enc::None:
        return std::nullopt;
    case Enc::Fixed:
        len = e.size;
        break;
    case Enc::Counted:
    case Enc::Wide: {
        if (left < 4)
            return std::nullopt;
        // Held in 64 bits so that doubling the largest count cannot overflow. A count of 3 means 7
        // bytes for Counted and 10 for Wide.
        const uint64_t n = LoadLittleEndian<uint32_t>(bytes.data() + pos);
        len = 4 + (e.kind == Enc::Wide ? 2 * n : n);
        break;
    }
    }
    if (len > left)
        return std::nullopt;
    return len;
}

bool ReadExact(PropStream& s, void* dst, size_t n) {
    // A short read counts as failure, although the stream has moved past the bytes it did deliver.
    return s.Read(dst, n) == n;
}

bool ReadU32(PropStream& s, uint32_t& v) {
    char b[4];
    // On failure v keeps its value.
    if (!ReadExact(s, b, 4))
        return false;
    v = LoadLittleEndian<uint32_t>(b);
    return true;
}

bool WriteZeros(PropStream& s, uint64_t n) {
    static const char zeros[256] = {};
    while (n > 0) {
        // Goes in pieces of up to 256 bytes: 600 zeros are written as 256, 256 and 88.
        const size_t k = static_cast<size_t>(std::min<uint64_t>(n, sizeof zeros));
        if (!s.Write(zeros, k))
            return false;
        n -= k;
    }
    return true;
}

std::string LowerAscii(std::string_view s) {
    std::string out(s);
    // Changes A to Z and leaves other bytes alone, so the result does not depend on the locale.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The largest value a 32-bit offset or size field can hold.
constexpr uint64_t kMaxOffset = 0xFFFFFFFFu;

} // namespace

bool IsSupportedPropType(uint32_t type) {
    bool vector = false;
    return TypeEncoding(type, vector).kind != Enc::None;
}

// Measures the value at the front of bytes, which may be followed by other data, and returns
// nullopt when it is cut short or its type is unsupported. Both SetValue and ReadFrom rely on it
// to decide how much to take.
std::optional<size_t> EncodedPropLength(uint32_t type, std::string_view bytes) {
    bool vector = false;
    const Encoding e = TypeEncoding(type, vector);
    if (e.kind == Enc::None)
        return std::nullopt;
    if (!vector) {
        auto len = ElementLength(e, bytes, 0);
        if (!len)
            return std::nullopt;
        return static_cast<size_t>(*len);
    }
    if (bytes.size() < 4)
        return std::nullopt;
    // A vector starts with its element count: three elements of type 3 take 4 + 3 * 4 = 16 bytes.
    const uint64_t count = LoadLittleEndian<uint32_t>(bytes.data());
    const uint64_t left = bytes.size() - 4;
    if (e.kind == Enc::Fixed) {
        // Fixed elements need no walk. The product of a 32-bit count and at most 16 stays well
        // within 64 bits.
        const uint64_t len = count * e.size;
        if (len > left)
            return std::nullopt;
        return static_cast<size_t>(4 + len);
    }
    // Every counted element takes at least its 4-byte count: a count that cannot fit fails
    // before the walk.
    if (count > left / 4)
        return std::nullopt;
    uint64_t pos = 4;
    for (uint64_t i = 0; i < count; ++i) {
        auto len = ElementLength(e, bytes, pos);
        if (!len)
            return std::nullopt;
        // Elements follow each other without padding, so the next one starts right where this one
        // ends.
        pos += *len;
    }
    return static_cast<size_t>(pos);
}

uint32_t CurrentPropSetOsVersion() {
    // Worked out once, on the first call, and reused afterwards.
    static const uint32_t version = [] {
        // When uname fails, both stay 0 and the result is 0x00020000.
        uint32_t major = 0, minor = 0;
        struct utsname u {};
        if (uname(&u) == 0) {
            char* end = nullptr;
            unsigned long ma = std::strtoul(u.release, &end, 10);
            unsigned long mi = 0;
            // The minor number is read if a dot directly follows the major one, so a release
            // "5.15.0" gives 5 and 15.
            if (end && *end == '.')
                mi = std::strtoul(end + 1, nullptr, 10);
            // Capped at 255 so that each number stays inside its own byte.
            major = static_cast<uint32_t>(std::min<unsigned long>(ma, 255));
            minor = static_cast<uint32_t>(std::min<unsigned long>(mi, 255));
        }
        // Major goes into the lowest byte and minor into the next: 5 and 15 give 0x00020F05.
        return (2u << 16) | (minor << 8) | major;
    }();
    return version;
}

// --- PropStream -------------------------------------------------------------

size_t PropStream::Read(void* dst, size_t n) {
    // Seek may have gone past the end; nothing is read there and the position stays.
    if (pos_ >= data_.size() || n == 0)
        return 0;
    const size_t k = static_cast<size_t>(std::min<uint64_t>(n, data_.size() - pos_));
    std::memcpy(dst, data_.data() + pos_, k);
    pos_ += k;
    return k;
}

bool PropStream::Write(const void* src, size_t n) {
    if (n == 0)
        return true;
    // At the limit nothing is written. A write of 0 bytes has already succeeded by then, even
    // here.
    if (pos_ >= limit_)
        return false;
    // A write that crosses the limit stores the part that fits and then returns false, so a failed
    // write can still have changed the data.
    const size_t k = static_cast<size_t>(std::min<uint64_t>(n, limit_ - pos_));
    const uint64_t end = pos_ + k;
    // Grows when needed and fills any gap left by a Seek beyond the end with zeros. Inside the
    // existing data bytes are overwritten in place.
    if (end > data_.size())
        data_.resize(static_cast<size_t>(end), '\0');
    std::memcpy(data_.data() + pos_, src, k);
    pos_ = end;
    return k == n;
}

bool PropStream::Seek(uint64_t pos) {
    // No check against the size: a position past the end reads as empty, and a write there fills
    // the gap.
    pos_ = pos;
    return true;
}

std::string_view PropStream::Peek() const {
    if (pos_ >= data_.size())
        return {};
    // A view of the rest without moving the position; it must not be used after a write, which may
    // move the data.
    return std::string_view(data_).substr(static_cast<size_t>(pos_));
}

// --- CPropItem --------------------------------------------------------------

CPropItem::CPropItem(uint32_t id, std::optional<std::string_view> value, uint32_t type) : id_(id) {
    // The result is not reported: when the value is refused, the item has its id and otherwise the
    // initial state of its members.
    SetValue(value, type);
}

// Type and value are stored at the very end, so a refused value leaves the item as it was. The
// bytes are built apart from value_, so value may even be a view of this item's own value.
bool CPropItem::SetValue(std::optional<std::string_view> value, uint32_t type) {
    if (!IsSupportedPropType(type))
        return false;
    // No value is accepted for each supported type; whether it can be written is decided in
    // WriteTo.
    if (!value) {
        type_ = type;
        value_.reset();
        return true;
    }
    std::string bytes;
    if (IsByteStringType(type)) {
        // Text ends at its first NUL, or runs to the end when there is none.
        std::string_view text = value->substr(0, value->find('\0'));
        // Keeps the length plus its NUL within the 32-bit count.
        if (text.size() >= kMaxOffset)
            return false;
        bytes.reserve(text.size() + 5);
        // The count includes the NUL: "abc" is stored as the count 4, three characters and a NUL,
        // 8 bytes in all.
        AppendLittleEndian<uint32_t>(bytes, static_cast<uint32_t>(text.size() + 1));
        bytes.append(text);
        bytes.push_back('\0');
    } else if (type == kVtLpwstr) {
        // Wide text consists of 2-byte units, so an odd number of bytes is refused.
        if (value->size() % 2 != 0)
            return false;
        size_t chars = 0;
        // Counts units up to the first zero unit. The bound is tested first, so the load stays
        // inside the value.
        while (chars * 2 < value->size() &&
               LoadLittleEndian<uint16_t>(value->data() + chars * 2) != 0)
            ++chars;
        if (chars >= kMaxOffset / 2)
            return false;
        bytes.reserve(chars * 2 + 6);
        // Counts units, not bytes: two characters give the count 3 and 4 + 4 + 2 = 10 bytes.
        AppendLittleEndian<uint32_t>(bytes, static_cast<uint32_t>(chars + 1));
        bytes.append(value->substr(0, chars * 2));
        bytes.append(2, '\0');
    } else {
        // Other types, vectors included, come already encoded. Surplus bytes are dropped: a 4-byte
        // type given 6 bytes keeps the first 4.
        auto len = EncodedPropLength(type, *value);
        if (!len)
            return false;
        bytes.assign(value->substr(0, *len));
    }
    type_ = type;
    value_ = std::move(bytes);
    return true;
}

std::optional<std::string_view> CPropItem::GetValue() const {
    // Vectors give nullopt just as a missing value does, so callers cannot tell the two apart
    // here.
    if (!value_ || (type_ & kVtVector))
        return std::nullopt;
    bool vector = false;
    const Encoding e = TypeEncoding(type_, vector);
    // The result is a view into value_ and holds until the item is changed or destroyed.
    std::string_view v(*value_);
    switch (e.kind) {
    case Enc::None:
        return std::nullopt;
    case Enc::Fixed:
        return v;
    case Enc::Wide:
        // Skips the count but keeps the terminator, so text set through SetValue comes back with
        // its final zero unit.
        return v.substr(4);
    case Enc::Counted:
        // Blobs come back whole, with their count; strings as their characters.
        if (type_ == kVtBlob || type_ == kVtBlobObject || type_ == 75)
            return v;
        // As with wide text the NUL stays in the view: "abc" comes back as 4 bytes.
        return v.substr(4);
    }
    return std::nullopt;
}

bool CPropItem::WriteTo(PropStream& s) const {
    if (!IsSupportedPropType(type_))
        return false;
    // A value-less property of a type that needs bytes would leave a value its reader
    // takes from whatever follows.
    if (!value_ && EncodedPropLength(type_, {}) != size_t{0})
        return false;
    std::string out;
    const size_t len = value_ ? value_->size() : 0;
    out.reserve(4 + len + 3);
    AppendLittleEndian<uint32_t>(out, type_);
    if (value_)
        out.append(*value_);
    // Pads the value to a multiple of 4 bytes: length 10 gets 2 zeros, length 8 gets none.
    out.append((4 - len % 4) % 4, '\0');
    return s.Write(out);
}

bool CPropItem::ReadFrom(PropStream& s) {
    // An item read by itself gets its own budget; within a section or set the budget is handed
    // down.
    PropReadBudget budget = PropReadBudget::For(s);
    return ReadFrom(s, budget);
}

bool CPropItem::ReadFrom(PropStream& s, PropReadBudget& budget) {
    uint32_t type = 0;
    if (!ReadU32(s, type))
        return false;
    if (!IsSupportedPropType(type))
        return false;
    // The length is measured over the bytes that are there, so that no count can make it
    // allocate more than the stream holds.
    auto len = EncodedPropLength(type, s.Peek());
    // Charged before the allocation below, with 4 bytes for the type word, so an overdrawn budget
    // stops the read before memory is taken.
    if (!len || !budget.Charge(4 + static_cast<uint64_t>(*len)))
        return false;
    std::string bytes(*len, '\0');
    if (!ReadExact(s, bytes.data(), bytes.size()))
        return false;
    // Reached after the whole value was read, so a failed read changes nothing in the item. The id
    // comes from the section's table and is set by the caller; padding is not consumed, as the
    // next item is found by its offset.
    type_ = type;
    value_ = std::move(bytes);
    return true;
}

// --- CPropSection -----------------------------------------------------------

bool CPropSection::SetProperty(uint32_t id, std::optional<std::string_view> value, uint32_t type) {
    // An existing property keeps its place in the order, and its old value when the new one is
    // refused.
    for (CPropItem& p : properties_)
        if (p.Id() == id)
            return p.SetValue(value, type);
    CPropItem item;
    item.SetId(id);
    // Tested before the push, so a refused value does not leave an empty property behind.
    if (!item.SetValue(value, type))
        return false;
    properties_.push_back(std::move(item));
    return true;
}

// Returns the first match; a section read from a stream may hold the same id more than once. The
// pointer holds until the list of properties changes.
const CPropItem* CPropSection::FindProperty(uint32_t id) const {
    for (const CPropItem& p : properties_)
        if (p.Id() == id)
            return &p;
    return nullptr;
}

std::optional<size_t> CPropSection::FindPropertyIndex(uint32_t id) const {
    for (size_t i = 0; i < properties_.size(); ++i)
        if (properties_[i].Id() == id)
            return i;
    return std::nullopt;
}

void CPropSection::RestoreProperty(const CPropItem& item, size_t index) {
    // When the id is present again, it is overwritten where it stands and index is ignored.
    if (const auto at = FindPropertyIndex(item.Id())) {
        properties_[*at] = item;
        return;
    }
    // An index beyond the list means the end, so a place remembered from a longer list still
    // works.
    const size_t place = std::min(index, properties_.size());
    properties_.insert(properties_.begin() + static_cast<std::ptrdiff_t>(place), item);
}

bool CPropSection::RemoveProperty(uint32_t id) {
    const auto at = FindPropertyIndex(id);
    if (!at)
        return false;
    // Removes the first property with this id and closes the gap, so later indexes drop by one.
    properties_.erase(properties_.begin() + static_cast<std::ptrdiff_t>(*at));
    return true;
}

// Nullopt covers three cases: no such property, a property without a value, and a vector.
std::optional<std::string_view> CPropSection::GetProperty(uint32_t id) const {
    const CPropItem* p = FindProperty(id);
    if (!p)
        return std::nullopt;
    return p->GetValue();
}

bool CPropSection::AddName(std::string_view name, uint32_t id) {
    // Names are kept in lower case, so "Title" and "TITLE" are the same name and the second one is
    // refused.
    std::string key = LowerAscii(name);
    if (nameIndex_.count(key))
        return false;
    // The map gets a copy of the key before it is moved into names_. The map serves lookups, while
    // names_ keeps the order for the dictionary.
    nameIndex_.emplace(key, id);
    names_.emplace_back(std::move(key), id);
    return true;
}

std::optional<uint32_t> CPropSection::LookupName(std::string_view name) const {
    auto it = nameIndex_.find(LowerAscii(name));
    if (it == nameIndex_.end())
        return std::nullopt;
    return it->second;
}

bool CPropSection::WriteDictionary(PropStream& s) const {
    std::string out;
    // One more than the names, for the section's own name that goes first.
    AppendLittleEndian<uint32_t>(out, static_cast<uint32_t>(names_.size() + 1));
    auto entry = [&out](uint32_t id, const std::string& name) {
        // At most 255 bytes; a name that long has no room for its NUL.
        const size_t len = std::min<size_t>(name.size() + 1, 255);
        AppendLittleEndian<uint32_t>(out, id);
        AppendLittleEndian<uint32_t>(out, static_cast<uint32_t>(len));
        if (name.size() + 1 <= 255) {
            out.append(name);
            out.push_back('\0');
        } else {
            out.append(name, 0, 255);
        }
    };
    // Must be the first entry, because ReadDictionary takes id 0 for the section's name there and
    // nowhere else.
    entry(0, name_);
    for (const auto& [name, id] : names_)
        entry(id, name);
    return s.Write(out);
}

bool CPropSection::WriteTo(PropStream& s) {
    // Makes sure there is a property 0, whose table entry leads to the dictionary, and is why
    // writing is not const.
    SetProperty(0, std::nullopt, kVtEmpty);
    // Keeps the head and the table, 8 + 8 * count bytes, within a 32-bit offset.
    if (properties_.size() > (kMaxOffset - 8) / 8)
        return false;
    count_ = static_cast<uint32_t>(properties_.size());
    const uint64_t start = s.Tell();
    // Holds the place of head and table: with 2 properties that is 24 bytes, so the first value
    // has offset 24.
    if (!WriteZeros(s, 8 + 8 * static_cast<uint64_t>(count_)))
        return false;

    std::string table;
    table.reserve(8 + 8 * static_cast<size_t>(count_));
    AppendLittleEndian<uint32_t>(table, 0);
    AppendLittleEndian<uint32_t>(table, count_);
    for (const CPropItem& p : properties_) {
        // Offsets count from the section's start, not from the start of the stream.
        const uint64_t at = s.Tell() - start;
        if (at > kMaxOffset)
            return false;
        // Property 0 writes the dictionary in place of a value of its own.
        const bool ok = p.Id() == 0 ? WriteDictionary(s) : p.WriteTo(s);
        if (!ok)
            return false;
        AppendLittleEndian<uint32_t>(table, p.Id());
        AppendLittleEndian<uint32_t>(table, static_cast<uint32_t>(at));
    }
    const uint64_t end = s.Tell();
    if (end - start > kMaxOffset)
        return false;
    size_ = static_cast<uint32_t>(end - start);
    std::string head;
    AppendLittleEndian<uint32_t>(head, size_);
    table.replace(0, 4, head); // the size, now that it is known
    // The table replaces the zeros reserved above and has exactly their length, so no value is
    // overwritten.
    if (!s.Seek(start) || !s.Write(table))
        return false;
    // Back to the end, where the next section continues.
    return s.Seek(end);
}

bool CPropSection::ReadFrom(PropStream& s) {
    PropReadBudget budget = PropReadBudget::For(s);
    return ReadFrom(s, budget);
}

bool CPropSection::ReadFrom(PropStream& s, PropReadBudget& budget) {
    // Old contents go first, so after a failure the section holds just what was read up to then.
    properties_.clear();
    name_.clear();
    names_.clear();
    nameIndex_.clear();
    const uint64_t start = s.Tell();
    if (!budget.Charge(8))
        return false;
    uint32_t size = 0, count = 0;
    if (!ReadU32(s, size) || !ReadU32(s, count))
        return false;
    size_ = size;
    count_ = count;
    for (uint64_t i = 0; i < count; ++i) {
        if (!budget.Charge(8))
            return false;
        uint32_t id = 0, offset = 0;
        // Reading a value moves the stream, so each table entry is sought anew: entry 2 lies 24
        // bytes after the start.
        if (!s.Seek(start + 8 + 8 * i) || !ReadU32(s, id) || !ReadU32(s, offset))
            return false;
        if (!s.Seek(start + offset))
            return false;
        if (id == 0) {
            // The result is not used: a damaged dictionary keeps the names read so far and the
            // properties still load.
            ReadDictionary(s, budget);
        } else {
            CPropItem item;
            // A property that cannot be read is left out and the section goes on, so count_ may be
            // larger than the number of properties held.
            if (item.ReadFrom(s, budget)) {
                item.SetId(id);
                properties_.push_back(std::move(item));
            }
        }
        // Several table entries may point at the same bytes, so the stream's size alone does not
        // bound the work; a spent budget ends it.
        if (budget.Exhausted())
            return false;
    }
    return true;
}

bool CPropSection::ReadDictionary(PropStream& s, PropReadBudget& budget) {
    uint32_t entries = 0;
    if (!budget.Charge(4) || !ReadU32(s, entries))
        return false;
    for (uint64_t i = 0; i < entries; ++i) {
        uint32_t id = 0, len = 0;
        if (!budget.Charge(8) || !ReadU32(s, id) || !ReadU32(s, len))
            return false;
        // Matches the size of buf below, which the name is read into.
        if (len > 256)
            return false;
        if (!budget.Charge(len))
            return false;
        char buf[256];
        if (!ReadExact(s, buf, len))
            return false;
        std::string_view raw(buf, len);
        // A name without a NUL, as WriteDictionary produces for long ones, is taken whole.
        std::string_view name = raw.substr(0, raw.find('\0'));
        // Both conditions count: a later entry with id 0 is treated as an ordinary name.
        if (i == 0 && id == 0)
            name_.assign(name);
        else
            AddName(name, id); // of two equal names the first stays
    }
    return true;
}

// --- CPropSet ---------------------------------------------------------------

CPropSet::CPropSet() : osVersion_(CurrentPropSetOsVersion()) {}

CPropSection* CPropSet::FindSection(const FmtId& formatId) {
    for (auto& sec : sections_)
        if (sec->FormatId() == formatId)
            return sec.get();
    return nullptr;
}

const CPropSection* CPropSet::FindSection(const FmtId& formatId) const {
    for (const auto& sec : sections_)
        if (sec->FormatId() == formatId)
            return sec.get();
    return nullptr;
}

// Creates the section when it is missing. Each section has its own allocation, so the pointer
// returned stays valid while further sections are added.
CPropSection* CPropSet::GetSection(const FmtId& formatId) {
    if (CPropSection* sec = FindSection(formatId))
        return sec;
    sections_.push_back(std::make_unique<CPropSection>(formatId));
    return sections_.back().get();
}

bool CPropSet::WriteTo(PropStream& s) {
    // Keeps the head and the table, 28 + 20 * count bytes, within a 32-bit offset.
    if (sections_.size() > (kMaxOffset - 28) / 20)
        return false;
    sectionCount_ = static_cast<uint32_t>(sections_.size());
    const uint64_t start = s.Tell();
    std::string head;
    head.reserve(28);
    // The fields take 2, 2, 4, 16 and 4 bytes, which makes the 28 that ReadFrom expects.
    AppendLittleEndian<uint16_t>(head, byteOrder_);
    AppendLittleEndian<uint16_t>(head, formatVersion_);
    AppendLittleEndian<uint32_t>(head, osVersion_);
    head.append(reinterpret_cast<const char*>(classId_.data()), classId_.size());
    AppendLittleEndian<uint32_t>(head, sectionCount_);
    if (!s.Write(head))
        return false;
    // Room for the section table: with 2 sections it takes 40 bytes, so the first section has
    // offset 68.
    if (!WriteZeros(s, 20 * static_cast<uint64_t>(sectionCount_)))
        return false;

    std::string table;
    table.reserve(20 * static_cast<size_t>(sectionCount_));
    for (auto& sec : sections_) {
        // Counted from the start of the set, so a set may begin anywhere in the stream.
        const uint64_t at = s.Tell() - start;
        if (at > kMaxOffset)
            return false;
        if (!sec->WriteTo(s))
            return false;
        table.append(reinterpret_cast<const char*>(sec->FormatId().data()), 16);
        AppendLittleEndian<uint32_t>(table, static_cast<uint32_t>(at));
    }
    const uint64_t end = s.Tell();
    // The table goes right behind the 28-byte head, over the zeros written before.
    if (!s.Seek(start + 28) || !s.Write(table))
        return false;
    return s.Seek(end);
}

bool CPropSet::ReadFrom(PropStream& s) {
    RemoveAllSections();
    // One budget for the whole set, so sections that share bytes draw on the same amount.
    PropReadBudget budget = PropReadBudget::For(s);
    const uint64_t start = s.Tell();
    char head[28];
    if (!ReadExact(s, head, sizeof head)) {
        // With an incomplete head the fields get defaults instead of keeping those of an earlier
        // read.
        byteOrder_ = 0xFFFE;
        formatVersion_ = 0;
        osVersion_ = CurrentPropSetOsVersion();
        classId_ = FmtId{};
        sectionCount_ = 0;
        return false;
    }
    byteOrder_ = LoadLittleEndian<uint16_t>(head);
    formatVersion_ = LoadLittleEndian<uint16_t>(head + 2);
    osVersion_ = LoadLittleEndian<uint32_t>(head + 4);
    std::memcpy(classId_.data(), head + 8, 16);
    sectionCount_ = LoadLittleEndian<uint32_t>(head + 24);

    bool ok = true;
    for (uint64_t i = 0; i < sectionCount_; ++i) {
        if (!budget.Charge(20))
            return false;
        char entry[20];
        // Sought from the start each time, since reading a section leaves the stream elsewhere.
        if (!s.Seek(start + 28 + 20 * i) || !ReadExact(s, entry, sizeof entry))
            return false;
        FmtId fmt;
        std::memcpy(fmt.data(), entry, 16);
        const uint32_t offset = LoadLittleEndian<uint32_t>(entry + 16);
        auto sec = std::make_unique<CPropSection>(fmt);
        const bool read = s.Seek(start + offset) && sec->ReadFrom(s, budget);
        // A section is kept even when its read failed, with what it got. The loop then goes on to
        // the next one, and the final result is false although the sections are there.
        sections_.push_back(std::move(sec));
        if (!read)
            ok = false;
        // A spent budget ends the loop at once, as no further section could be read.
        if (budget.Exhausted())
            return false;
    }
    return ok;
}

} // namespace kelvane
