#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// Type codes of property values. A vector of any supported type carries kVtVector in addition.
inline constexpr uint32_t kVtEmpty = 0;
inline constexpr uint32_t kVtI2 = 2;
inline constexpr uint32_t kVtI4 = 3;
inline constexpr uint32_t kVtR4 = 4;
inline constexpr uint32_t kVtR8 = 5;
inline constexpr uint32_t kVtCy = 6;
inline constexpr uint32_t kVtDate = 7;
inline constexpr uint32_t kVtBstr = 8;
inline constexpr uint32_t kVtBool = 11;
inline constexpr uint32_t kVtI8 = 20;
inline constexpr uint32_t kVtLpstr = 30;
inline constexpr uint32_t kVtLpwstr = 31;
inline constexpr uint32_t kVtFiletime = 64;
inline constexpr uint32_t kVtBlob = 65;
inline constexpr uint32_t kVtStream = 66;
inline constexpr uint32_t kVtStorage = 67;
inline constexpr uint32_t kVtStreamedObject = 68;
inline constexpr uint32_t kVtStoredObject = 69;
inline constexpr uint32_t kVtBlobObject = 70;
inline constexpr uint32_t kVtCf = 71;
inline constexpr uint32_t kVtClsid = 72;
inline constexpr uint32_t kVtVersionedStream = 73;
inline constexpr uint32_t kVtVector = 0x1000;

// A 16-byte format or class identifier, in its stored byte order.
using FmtId = std::array<uint8_t, 16>;

// Whether the type code (with or without the vector flag) can be stored.
bool IsSupportedPropType(uint32_t type);

// The length of one encoded value of this type at the start of bytes (the bytes that follow
// the type code, without padding), or nullopt when the type is not supported or the value
// does not fit in bytes. Counted elements are measured one by one from their own counts.
std::optional<size_t> EncodedPropLength(uint32_t type, std::string_view bytes);

// The OS version word of a new property set: the running system's major version in the low
// byte and its minor version in the next one (from uname; 0 when it cannot be read), with 2 in
// the high word.
uint32_t CurrentPropSetOsVersion();

// A seekable byte stream in memory. Reading past the end is short; writing past the end fills
// the gap with zero bytes. Writes stop at the write limit (4 GiB - 1 unless set), since
// property set offsets are 32-bit.
class PropStream {
  public:
    PropStream() = default;
    explicit PropStream(std::string bytes) : data_(std::move(bytes)) {}

    // Copies up to n bytes from the current position and advances; returns the number copied.
    size_t Read(void* dst, size_t n);
    // Writes n bytes at the current position; false when the write limit stopped it short
    // (the bytes that fit are written).
    bool Write(const void* src, size_t n);
    bool Write(std::string_view s) { return Write(s.data(), s.size()); }
    bool Seek(uint64_t pos);
    uint64_t Tell() const { return pos_; }
    uint64_t Size() const { return data_.size(); }
    uint64_t Remaining() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }
    // The bytes from the current position to the end, without moving.
    std::string_view Peek() const;

    void SetWriteLimit(uint64_t maxSize) { limit_ = maxSize; }
    const std::string& Bytes() const { return data_; }
    std::string TakeBytes() { return std::move(data_); }

  private:
    std::string data_;
    uint64_t pos_ = 0;
    uint64_t limit_ = 0xFFFFFFFFu;
};

// Bounds the total work of one read: every table entry, value and name read is charged
// against it, so that tables pointing many times at the same bytes cannot make a small
// stream expand without end. A well-formed stream never uses more than its own size.
class PropReadBudget {
  public:
    explicit PropReadBudget(uint64_t bytes) : left_(bytes) {}
    // Room for a read over the whole of this stream, with headroom for values shared by
    // several table entries.
    static PropReadBudget For(const PropStream& s) { return PropReadBudget(s.Size() * 4 + 4096); }
    bool Charge(uint64_t n) {
        if (exhausted_ || n > left_) {
            exhausted_ = true;
            return false;
        }
        left_ -= n;
        return true;
    }
    bool Exhausted() const { return exhausted_; }

  private:
    uint64_t left_;
    bool exhausted_ = false;
};

// Common root of the property set classes.
class CPropObject {
  public:
    virtual ~CPropObject() = default;
};

// One property: its ID, type code and the value bytes as stored after the type code
// (without padding).
class CPropItem : public CPropObject {
  public:
    CPropItem() = default;
    // The value is set as by SetValue; when that fails the property stays empty (type 0,
    // no value).
    CPropItem(uint32_t id, std::optional<std::string_view> value, uint32_t type);

    // Stores the value under the type. For the byte-string types (8, 30, 66 to 69) value is
    // the text (up to its first NUL) and is stored counted with its NUL; for wide strings (31)
    // value holds 16-bit little-endian characters (up to the first zero one); for every other
    // type value must begin with one encoded value, whose length the encoding gives. No value
    // leaves the bytes absent. Fails, changing nothing, for an unsupported type or a value too
    // short for its encoding.
    bool SetValue(std::optional<std::string_view> value, uint32_t type);
    // The payload: the characters of a string (with its NUL), the whole counted value for
    // blobs (65, 70, 75), the bytes of fixed-size types; nullopt for vectors, unsupported
    // types and absent values.
    std::optional<std::string_view> GetValue() const;

    // The type code, the value bytes and zero padding to a multiple of 4.
    bool WriteTo(PropStream& s) const;
    // Reads a type code and its value; fails, leaving this property unchanged, when the type
    // is not supported or the value is cut short.
    bool ReadFrom(PropStream& s);
    bool ReadFrom(PropStream& s, PropReadBudget& budget);

    uint32_t Id() const { return id_; }
    void SetId(uint32_t id) { id_ = id; }
    uint32_t Type() const { return type_; }
    const std::optional<std::string>& Bytes() const { return value_; }

  private:
    uint32_t id_ = 0;
    uint32_t type_ = kVtEmpty;
    std::optional<std::string> value_;
};

// One section: its format ID, its properties in table order, and the dictionary's section
// name and name map (lower-case names to IDs).
class CPropSection : public CPropObject {
  public:
    CPropSection() = default;
    explicit CPropSection(const FmtId& formatId) : formatId_(formatId) {}

    // The first property with this ID takes the value and type; without one, a property is
    // appended. Fails, changing nothing, when the value cannot be set.
    bool SetProperty(uint32_t id, std::optional<std::string_view> value, uint32_t type);
    // GetValue of the first property with this ID.
    std::optional<std::string_view> GetProperty(uint32_t id) const;
    const CPropItem* FindProperty(uint32_t id) const;
    // The place of the first property with this ID in the table, or nullopt.
    std::optional<size_t> FindPropertyIndex(uint32_t id) const;
    // Puts a property back exactly as it was kept (type and bytes): it replaces the first
    // property with its ID, or without one goes in at index (at the end when index is past it).
    void RestoreProperty(const CPropItem& item, size_t index);
    // Removes the first property with this ID; false when there is none.
    bool RemoveProperty(uint32_t id);
    void RemoveAllProperties() { properties_.clear(); }
    // Adds the lower-cased name; fails when it is there already.
    bool AddName(std::string_view name, uint32_t id);
    // The ID of a name (compared without regard to ASCII case).
    std::optional<uint32_t> LookupName(std::string_view name) const;

    // Writes the section at the current position: header, ID/offset table and values, with
    // property 0 (added at the end when missing) written as the dictionary.
    bool WriteTo(PropStream& s);
    // Reads a section from the current position. Fails when its header or ID/offset table is
    // cut short; values that cannot be read are dropped.
    bool ReadFrom(PropStream& s);
    bool ReadFrom(PropStream& s, PropReadBudget& budget);

    const FmtId& FormatId() const { return formatId_; }
    void SetFormatId(const FmtId& id) { formatId_ = id; }
    uint32_t Size() const { return size_; }
    uint32_t Count() const { return count_; }
    const std::vector<CPropItem>& Properties() const { return properties_; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    // The name map in the order the names were added (which is the order they are written).
    const std::vector<std::pair<std::string, uint32_t>>& Names() const { return names_; }

  private:
    bool WriteDictionary(PropStream& s) const;
    bool ReadDictionary(PropStream& s, PropReadBudget& budget);

    FmtId formatId_{};
    uint32_t size_ = 0;
    uint32_t count_ = 0;
    std::vector<CPropItem> properties_;
    std::string name_;
    std::vector<std::pair<std::string, uint32_t>> names_;
    std::map<std::string, uint32_t, std::less<>> nameIndex_;
};

// A whole property set stream: header fields and sections.
class CPropSet : public CPropObject {
  public:
    CPropSet();
    CPropSet(const CPropSet&) = delete;
    CPropSet& operator=(const CPropSet&) = delete;

    // The first section with this format ID, or nullptr.
    CPropSection* FindSection(const FmtId& formatId);
    const CPropSection* FindSection(const FmtId& formatId) const;
    // FindSection, or a new empty section with this format ID appended.
    CPropSection* GetSection(const FmtId& formatId);
    void RemoveAllSections() { sections_.clear(); }

    // Writes the set from the current position, which is the start of the set.
    bool WriteTo(PropStream& s);
    // Replaces the sections with those read from the current position. Fails when the header
    // or section table is cut short, when a section's header or table is, or when the stream
    // points at the same bytes over and over; what was read completely stays.
    bool ReadFrom(PropStream& s);

    uint16_t ByteOrder() const { return byteOrder_; }
    uint16_t FormatVersion() const { return formatVersion_; }
    uint32_t OsVersion() const { return osVersion_; }
    const FmtId& ClassId() const { return classId_; }
    void SetClassId(const FmtId& id) { classId_ = id; }
    uint32_t SectionCount() const { return sectionCount_; }
    const std::vector<std::unique_ptr<CPropSection>>& Sections() const { return sections_; }

  private:
    uint16_t byteOrder_ = 0xFFFE;
    uint16_t formatVersion_ = 0;
    uint32_t osVersion_ = 0;
    FmtId classId_{};
    uint32_t sectionCount_ = 0;
    std::vector<std::unique_ptr<CPropSection>> sections_;
};

} // namespace kelvane
