/*
 * Checks property-set streams at byte level, from single values up to a whole summary written to
 * storage. Small helpers assemble the expected or source bytes independently of the classes under
 * test, so a mistake in their encoding cannot cancel itself out in a round trip. Most tests then
 * follow one path: set or read values, write them to a PropStream, compare the bytes or the
 * offsets in its tables, and often read the result back. Later tests damage those streams and
 * demand that whatever survives can still be written. Tests of times replace the clock for their
 * duration, since edit time and dates are derived from it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "props/prop_set.h"
#include "props/summary_info.h"

namespace kelvane {
namespace {

// --- building streams by hand -----------------------------------------------------------

std::string U16(uint16_t v) {
    // Low byte first, which the larger integers build on: 0x1234 becomes 34 12. The braces select
    // the character-list constructor, so the result has two bytes even if one or both are zero.
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string U32(uint32_t v) {
    return U16(static_cast<uint16_t>(v)) + U16(static_cast<uint16_t>(v >> 16));
}
std::string U64(uint64_t v) {
    return U32(static_cast<uint32_t>(v)) + U32(static_cast<uint32_t>(v >> 32));
}

uint32_t GetU32(const std::string& b, size_t at) {
    // Goes from the highest byte down to the lowest, shifting what it has each time. The cast to
    // unsigned char keeps a byte such as 0xFF from being sign-extended over the higher bits, and
    // at() throws on an offset past the end, so a stream that is too short fails the test.
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(b.at(at + i));
    return v;
}
uint16_t GetU16(const std::string& b, size_t at) {
    // The shift binds tighter than the OR, so the second byte moves up before the two are joined.
    return static_cast<uint16_t>(static_cast<unsigned char>(b.at(at)) |
                                 static_cast<unsigned char>(b.at(at + 1)) << 8);
}

// Takes int so that bytes above 0x7F can be listed without a narrowing error where char is signed.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s.push_back(static_cast<char>(b));
    return s;
}

// A property value as stored: type code, payload, padding to a multiple of 4.
std::string Value(uint32_t type, const std::string& payload) {
    // The outer remainder turns a padding of 4 into 0: a payload of 5 bytes gets 3 zeros, one of 8
    // gets none. Since the type code is 4 bytes long, padding the payload also aligns the value as
    // a whole.
    return U32(type) + payload + std::string((4 - payload.size() % 4) % 4, '\0');
}
// A counted byte string with its NUL.
std::string Counted(const std::string& text) {
    // The count includes the NUL, so "ab" is stored as 3 followed by three bytes. No padding is
    // added here, because strings inside a vector follow each other directly; Value() pads the
    // outermost level.
    return U32(static_cast<uint32_t>(text.size() + 1)) + text + '\0';
}

// A dictionary from (ID, stored name bytes) entries; the length is the bytes' size.
std::string Dictionary(const std::vector<std::pair<uint32_t, std::string>>& entries) {
    // A dictionary has no type code and no padding, unlike the other values in a section. The
    // caller decides whether a name carries a NUL, which lets tests build names that lack one or
    // hold bytes after it.
    std::string d = U32(static_cast<uint32_t>(entries.size()));
    for (const auto& [id, name] : entries)
        d += U32(id) + U32(static_cast<uint32_t>(name.size())) + name;
    return d;
}

// A section: header, ID/offset table, then the values in order.
std::string Section(const std::vector<std::pair<uint32_t, std::string>>& props) {
    std::string table, values;
    // The header takes 8 bytes (size and count) and each table entry 8 more (ID and offset), so
    // with two properties the first value lies at 24. Offsets count from the start of the section,
    // not of the stream.
    const size_t first = 8 + 8 * props.size();
    for (const auto& [id, bytes] : props) {
        // The offset has to be taken before the bytes are appended, while the size of values still
        // marks where this one starts.
        table += U32(id) + U32(static_cast<uint32_t>(first + values.size()));
        values += bytes;
    }
    // The size field covers the header and table as well as the values.
    return U32(static_cast<uint32_t>(first + values.size())) +
           U32(static_cast<uint32_t>(props.size())) + table + values;
}

// Builds a complete stream. Unlike the offsets within a section, those in the section table count
// from the start of the stream.
std::string Set(const std::vector<std::pair<FmtId, std::string>>& sections,
                const FmtId& classId = {}) {
    std::string head = U16(0xFFFE) + U16(0) + U32(0x00020000) +
                       std::string(reinterpret_cast<const char*>(classId.data()), 16) +
                       U32(static_cast<uint32_t>(sections.size()));
    std::string table, body;
    // The header is 2 + 2 + 4 + 16 + 4 = 28 bytes and each section entry is a 16-byte format ID
    // plus a 4-byte offset. With a single section the body therefore begins at 48, a number
    // several tests below rely on.
    const size_t first = 28 + 20 * sections.size();
    for (const auto& [fmt, bytes] : sections) {
        table += std::string(reinterpret_cast<const char*>(fmt.data()), 16) +
                 U32(static_cast<uint32_t>(first + body.size()));
        body += bytes;
    }
    return head + table + body;
}

const FmtId kOtherFmt = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// A template because SummaryInfo is not derived from CPropSet, yet both have WriteTo(). A failed
// write is reported but does not stop the caller, which then gets the bytes written so far.
template <typename Set> std::string Written(Set& set) {
    PropStream s;
    EXPECT_TRUE(set.WriteTo(s));
    return s.TakeBytes();
}

// Lists the property IDs in table order, which shows both the order of writing and where the
// dictionary (ID 0) went. sectionAt is the absolute start of the section; the IDs lie 8 bytes
// apart from sectionAt + 8.
std::vector<uint32_t> TableIds(const std::string& stream, size_t sectionAt) {
    std::vector<uint32_t> ids;
    const uint32_t count = GetU32(stream, sectionAt + 4);
    for (uint32_t i = 0; i < count; ++i)
        ids.push_back(GetU32(stream, sectionAt + 8 + 8 * i));
    return ids;
}

// Keeps streams in memory under their names, so a test can look at the exact bytes saved or plant
// a stream of its own. It counts commits to show that a save commits once.
class FakeStorage : public Storage {
  public:
    bool WriteStream(const std::string& name, std::string bytes) override {
        streams[name] = std::move(bytes);
        return true;
    }
    std::optional<std::string> ReadStream(const std::string& name) const override {
        auto it = streams.find(name);
        if (it == streams.end())
            return std::nullopt;
        return it->second;
    }
    bool Commit() override {
        ++commits;
        return true;
    }
    std::map<std::string, std::string> streams;
    int commits = 0;
};

// --- the stream -----------------------------------------------------------------------

TEST(PropStream, ReadsShortAtEndAndFillsGapsWhenWritingPastIt) {
    PropStream s(std::string("abc"));
    char buf[8];
    EXPECT_EQ(s.Read(buf, 8), 3u);
    EXPECT_EQ(s.Read(buf, 1), 0u);
    // Seeking past the end succeeds and leaves the data alone. It is the write at 6 that fills
    // positions 3 to 5 with zeros, giving 7 bytes.
    ASSERT_TRUE(s.Seek(6));
    EXPECT_EQ(s.Read(buf, 1), 0u);
    ASSERT_TRUE(s.Write("z", 1));
    EXPECT_EQ(s.Bytes(), std::string("abc\0\0\0z", 7));
    // The limit is on the total length, not on one write. From position 7 two of the three bytes
    // fit, so the write reports failure although "12" has been stored.
    s.SetWriteLimit(9);
    EXPECT_FALSE(s.Write("123", 3));
    EXPECT_EQ(s.Bytes(), std::string("abc\0\0\0z12", 9));
}

// --- value encodings --------------------------------------------------------------------

struct EncodingCase {
    const char* name;
    uint32_t type;
    std::string value;                  // handed to SetValue
    std::string stored;                 // the value as written: type code, bytes, padding
    // A zero-length string and nullopt differ: the empty type yields the first, a vector the
    // second, because GetValue() offers no payload for vectors.
    std::optional<std::string> payload; // GetValue
};

TEST(PropItem, EncodesWritesAndReadsEachKindOfValue) {
    const std::string clsid(16, '\x5A');
    // Counts inside a value differ by type: for a vector it is the number of elements, here two
    // shorts in 4 bytes, for a blob the number of bytes, and for a wide string the number of
    // 2-byte characters with the terminator.
    const std::string twoShorts = U32(2) + Bytes({1, 0, 2, 0});
    const std::string blob = U32(3) + "xyz";
    const std::string wide = Bytes({'a', 0, 'b', 0, 0, 0, 'c', 0}); // cut at the zero unit
    // Several inputs are longer than the value they hold. The bool drops its third byte, the
    // strings end at the first NUL, and the blob keeps the 3 bytes its count names and drops
    // "tail". GetValue() returns a blob with its count but the cf value without it, and strings
    // without their count but with the NUL.
    const std::vector<EncodingCase> cases = {
        {"empty", kVtEmpty, "", U32(0), std::string()},
        {"i2", kVtI2, Bytes({0x34, 0x12}), U32(2) + Bytes({0x34, 0x12, 0, 0}), Bytes({0x34, 0x12})},
        {"bool", kVtBool, Bytes({0xFF, 0xFF, 9}), U32(11) + Bytes({0xFF, 0xFF, 0, 0}),
         Bytes({0xFF, 0xFF})},
        {"i4", kVtI4, U32(7), U32(3) + U32(7), U32(7)},
        {"filetime", kVtFiletime, U64(1234567), U32(64) + U64(1234567), U64(1234567)},
        {"clsid", kVtClsid, clsid, U32(72) + clsid, clsid},
        {"lpstr empty", kVtLpstr, "", U32(30) + U32(1) + Bytes({0, 0, 0, 0}), std::string(1, '\0')},
        {"lpstr abc", kVtLpstr, "abc", U32(30) + U32(4) + std::string("abc\0", 4),
         std::string("abc\0", 4)},
        {"lpstr cut at nul", kVtLpstr, std::string("abcd\0ef", 7),
         U32(30) + U32(5) + std::string("abcd\0\0\0\0", 8), std::string("abcd\0", 5)},
        {"bstr", kVtBstr, "q", U32(8) + U32(2) + Bytes({'q', 0, 0, 0}), std::string("q\0", 2)},
        {"lpwstr", kVtLpwstr, wide, U32(31) + U32(3) + Bytes({'a', 0, 'b', 0, 0, 0, 0, 0}),
         Bytes({'a', 0, 'b', 0, 0, 0})},
        {"blob", kVtBlob, blob + "tail", U32(65) + blob + Bytes({0}), blob},
        {"cf", kVtCf, blob, U32(71) + blob + Bytes({0}), std::string("xyz")},
        {"vector of i2", kVtI2 | kVtVector, twoShorts, U32(0x1002) + twoShorts, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPropItem item(9, c.value, c.type);
        EXPECT_EQ(item.Type(), c.type);
        EXPECT_EQ(item.GetValue(), c.payload);
        PropStream out;
        ASSERT_TRUE(item.WriteTo(out));
        EXPECT_EQ(out.Bytes(), c.stored);

        // Reading back must give the same held bytes as SetValue() produced, so the padding in the
        // stream must not become part of the value.
        PropStream in(out.Bytes());
        CPropItem back;
        ASSERT_TRUE(back.ReadFrom(in));
        EXPECT_EQ(back.Type(), c.type);
        EXPECT_EQ(back.Bytes(), item.Bytes());
    }
}

TEST(PropItem, RefusesUnsupportedTypesAndShortValues) {
    // The vector flag is 0x1000, and it does not make a refused element type acceptable. The last
    // three codes carry other flag bits on the otherwise accepted types 2 and 3.
    for (uint32_t type : {1u, 9u, 10u, 12u, 13u, 19u, 21u, 29u, 32u, 63u, 76u, 200u, 0x1000u | 19u,
                          0x2002u, 0x4003u, 0x3002u}) {
        SCOPED_TRACE(type);
        CPropItem item(4, U32(1), kVtI4);
        // A refused SetValue() must leave both type and bytes as they were; replacing one before
        // checking the other would leave an item whose type does not match its value.
        EXPECT_FALSE(item.SetValue(U64(0), type));
        EXPECT_EQ(item.Type(), kVtI4); // unchanged
        EXPECT_EQ(item.Bytes(), U32(1));
        PropStream in(U32(type) + std::string(64, '\x01'));
        CPropItem read;
        EXPECT_FALSE(read.ReadFrom(in));
    }
    CPropItem item(4, U32(1), kVtI4);
    // These types are supported, but the bytes run out: 2 of the 4 needed, a blob that announces
    // 10 bytes and has 5, and a vector of three elements that has one.
    EXPECT_FALSE(item.SetValue(Bytes({1, 2}), kVtI4));
    EXPECT_FALSE(item.SetValue(U32(10) + "short", kVtBlob));
    EXPECT_FALSE(item.SetValue(U32(3) + U32(4), kVtI4 | kVtVector));
    EXPECT_FALSE(item.SetValue(Bytes({'a', 0, 'b'}), kVtLpwstr)); // half a character
    EXPECT_EQ(item.Bytes(), U32(1));
}

TEST(PropItem, ValueLessPropertyWritesOnlyWhenItsTypeNeedsNoBytes) {
    PropStream s;
    EXPECT_TRUE(CPropItem(3, std::nullopt, kVtEmpty).WriteTo(s));
    EXPECT_EQ(s.Bytes(), U32(0));
    // No value is not the same as an empty one. A string set to "" is stored with a count of 1 and
    // its NUL, whereas a string with no value at all cannot be written.
    EXPECT_FALSE(CPropItem(3, std::nullopt, kVtI4).WriteTo(s));
    EXPECT_FALSE(CPropItem(3, std::nullopt, kVtLpstr).WriteTo(s));
}

TEST(PropItem, VectorOfTwoCountedStringsKeepsBothLengths) {
    // The vector takes 4 + (4 + 3) + (4 + 6) = 21 bytes, which is no multiple of 4. That makes the
    // next property a check of the padding and of the offset computed after it.
    const std::string vec = U32(2) + Counted("ab") + Counted("hello");
    CPropSection sec(kOtherFmt);
    ASSERT_TRUE(sec.SetProperty(5, vec, kVtLpstr | kVtVector));
    ASSERT_TRUE(sec.SetProperty(6, U32(77), kVtI4)); // must follow the vector unharmed
    PropStream out;
    ASSERT_TRUE(sec.WriteTo(out));
    PropStream in(out.Bytes());
    CPropSection back;
    ASSERT_TRUE(back.ReadFrom(in));
    const CPropItem* p = back.FindProperty(5);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Type(), kVtLpstr | kVtVector);
    EXPECT_EQ(p->Bytes(), vec);
    EXPECT_EQ(back.GetProperty(6), U32(77));
}

// --- sections and sets ----------------------------------------------------------------------

TEST(PropSection, SetPropertyReplacesTheFirstMatchInPlace) {
    // An ID may occur twice in a stream and both entries are kept. Lookup and replacement use the
    // first, so the second 5 keeps its old type and the order stays as read.
    PropStream in(
        Section({{5, Value(kVtI4, U32(1))}, {7, Value(kVtI4, U32(2))}, {5, Value(kVtI4, U32(3))}}));
    CPropSection sec;
    ASSERT_TRUE(sec.ReadFrom(in));
    ASSERT_TRUE(sec.SetProperty(5, "x", kVtLpstr));
    ASSERT_TRUE(sec.SetProperty(8, U32(4), kVtI4));
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (const CPropItem& p : sec.Properties())
        got.emplace_back(p.Id(), p.Type());
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{
                       {5, kVtLpstr}, {7, kVtI4}, {5, kVtI4}, {8, kVtI4}}));
    EXPECT_EQ(sec.GetProperty(5), std::string("x\0", 2));
    // A refused type must not leave a new property behind without a value.
    EXPECT_FALSE(sec.SetProperty(9, U32(1), 19));
    EXPECT_EQ(sec.FindProperty(9), nullptr);
}

TEST(PropSection, DictionaryNamesFoldToLowerCaseAndTheFirstWins) {
    // The entry for ID 0 holds the name of the section, which keeps its case. "ALPHA" folds to
    // "alpha" and is dropped because ID 5 already has that name, and "Beta" ends at its NUL. This
    // dictionary is 4 + 3 * 14 + 17 = 63 bytes long, so the property after it starts at an
    // unaligned offset, and reading has to follow the table.
    const std::string dict = Dictionary({{0, std::string("Pages\0", 6)},
                                         {5, std::string("Alpha\0", 6)},
                                         {6, std::string("ALPHA\0", 6)},
                                         {7, std::string("Beta\0junk", 9)}});
    PropStream in(Section({{0, dict}, {5, Value(kVtI4, U32(1))}}));
    CPropSection sec;
    ASSERT_TRUE(sec.ReadFrom(in));
    EXPECT_EQ(sec.Name(), "Pages");
    EXPECT_EQ(sec.Names(),
              (std::vector<std::pair<std::string, uint32_t>>{{"alpha", 5}, {"beta", 7}}));
    EXPECT_EQ(sec.LookupName("ALPHA"), 5u);
    // A name belongs to one ID at a time: adding it again in other case and for another ID is
    // refused.
    EXPECT_FALSE(sec.AddName("BETA", 9));
    EXPECT_EQ(sec.FindProperty(0), nullptr); // the dictionary is no property of its own
    EXPECT_EQ(sec.GetProperty(5), U32(1));
}

TEST(PropSection, OverlongDictionaryNameStopsTheDictionaryOnly) {
    struct Case {
        size_t len;
        std::vector<std::string> names;
    };
    // 256 bytes is the longest stored name accepted, and without a NUL all of them count. From 257
    // on reading of the dictionary stops there, so "c" is lost too, while "a" from before it
    // stays.
    for (const Case& c :
         {Case{256, {"a", std::string(256, 'n'), "c"}}, Case{257, {"a"}}, Case{300, {"a"}}}) {
        SCOPED_TRACE(c.len);
        const std::string dict = Dictionary({{0, std::string(1, '\0')},
                                             {5, std::string("a\0", 2)},
                                             {6, std::string(c.len, 'n')},
                                             {7, std::string("c\0", 2)}});
        PropStream in(Section({{0, dict}, {9, Value(kVtI4, U32(3))}}));
        CPropSection sec;
        // A dictionary cut short costs names, not properties: the read succeeds and property 9 is
        // still found.
        EXPECT_TRUE(sec.ReadFrom(in));
        std::vector<std::string> names;
        for (const auto& n : sec.Names())
            names.push_back(n.first);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(sec.GetProperty(9), U32(3));
    }
}

TEST(PropSection, WritesTheDictionaryLastWithNamesCutTo255Bytes) {
    CPropSection sec(kOtherFmt);
    sec.SetName("Main");
    ASSERT_TRUE(sec.SetProperty(5, U32(1), kVtI4));
    ASSERT_TRUE(sec.AddName("Short", 5));
    // ID 6 has no property in this section. A name can be added without one and is written all the
    // same.
    ASSERT_TRUE(sec.AddName(std::string(300, 'X'), 6));
    PropStream out;
    ASSERT_TRUE(sec.WriteTo(out));
    const std::string& b = out.Bytes();
    // The dictionary is written after the properties and takes the last place in the table as
    // well.
    EXPECT_EQ(TableIds(b, 0), (std::vector<uint32_t>{5, 0}));
    const std::string expected = Dictionary({{0, std::string("Main\0", 5)},
                                             {5, std::string("short\0", 6)},
                                             {6, std::string(255, 'x')}});
    // Offset field of the second table entry: 8 bytes of section header, 8 for the first entry, 4
    // for the ID. Taking everything from there to the end also proves that nothing follows the
    // dictionary.
    const uint32_t at = GetU32(b, 8 + 8 + 4);
    EXPECT_EQ(b.substr(at), expected);
    // The section was written at position 0 of the stream, so its size equals that of the whole
    // stream.
    EXPECT_EQ(GetU32(b, 0), b.size());

    PropStream in(b);
    CPropSection back;
    ASSERT_TRUE(back.ReadFrom(in));
    EXPECT_EQ(back.Name(), "Main");
    EXPECT_EQ(back.LookupName(std::string(255, 'x')), 6u);
}

TEST(PropSet, ReadAndWrittenAgainKeepsOrderHeaderAndUnknownProperties) {
    const std::string dict =
        Dictionary({{0, std::string(1, '\0')}, {99, std::string("Extra\0", 6)}});
    // The source puts the dictionary first, repeats ID 5 with another type, and has a second
    // section without a dictionary. Writing keeps the order of the properties but moves or adds
    // the dictionary at the end of each section.
    std::string src = Set({{kOtherFmt, Section({{0, dict},
                                                {5, Value(kVtLpstr, Counted("five"))},
                                                {2, Value(kVtI4, U32(2))},
                                                {99, Value(kVtBlob, U32(5) + "bytes")},
                                                {5, Value(kVtI2, Bytes({7, 0}))}})},
                           {kFmtIdSummaryInformation, Section({{19, Value(kVtI4, U32(1))}})}},
                          kOtherFmt);
    // Header fields that nothing checks come back unchanged.
    src.replace(0, 8, U16(0x1234) + U16(3) + U32(0x00050A04));

    CPropSet set;
    PropStream in(src);
    ASSERT_TRUE(set.ReadFrom(in));
    EXPECT_EQ(set.OsVersion(), 0x00050A04u);
    const std::string once = Written(set);
    EXPECT_EQ(once.substr(0, 28), src.substr(0, 28));

    // Offset field of the first section entry, after the 28-byte header and the 16-byte format ID.
    // The second entry's field is 20 bytes further on.
    const uint32_t first = GetU32(once, 28 + 16);
    EXPECT_EQ(TableIds(once, first), (std::vector<uint32_t>{5, 2, 99, 5, 0}));
    const uint32_t second = GetU32(once, 28 + 20 + 16);
    EXPECT_EQ(second, first + GetU32(once, first));
    EXPECT_EQ(TableIds(once, second), (std::vector<uint32_t>{19, 0}));

    CPropSet again;
    PropStream in2(once);
    ASSERT_TRUE(again.ReadFrom(in2));
    ASSERT_EQ(again.Sections().size(), 2u);
    const CPropSection& sec = *again.Sections()[0];
    EXPECT_EQ(sec.LookupName("extra"), 99u);
    EXPECT_EQ(sec.GetProperty(99), U32(5) + "bytes");
    EXPECT_EQ(sec.GetProperty(5), std::string("five\0", 5));
    // The first write may rearrange what it read, but a second round must not change a byte.
    EXPECT_EQ(Written(again), once);
}

TEST(PropSet, FindAndGetSection) {
    CPropSet set;
    EXPECT_EQ(set.FindSection(kOtherFmt), nullptr);
    // GetSection() creates the section on first use and then returns the same one, whereas
    // FindSection() does not create. The pointer must not be used after RemoveAllSections().
    CPropSection* a = set.GetSection(kOtherFmt);
    EXPECT_EQ(set.GetSection(kOtherFmt), a);
    EXPECT_EQ(set.FindSection(kOtherFmt), a);
    set.GetSection(kFmtIdSummaryInformation);
    EXPECT_EQ(set.Sections().size(), 2u);
    EXPECT_EQ(set.OsVersion() >> 16, 2u);
    set.RemoveAllSections();
    EXPECT_EQ(set.FindSection(kOtherFmt), nullptr);
}

TEST(PropSet, ShortHeaderResetsTheHeaderFields) {
    std::string src = Set({{kOtherFmt, Section({})}}, kOtherFmt);
    src.replace(4, 4, U32(0x00020707));
    CPropSet set;
    PropStream in(src);
    ASSERT_TRUE(set.ReadFrom(in));
    ASSERT_EQ(set.OsVersion(), 0x00020707u);
    // 27 bytes are one short of the header. The full read before it set a class ID and an OS
    // version unlike the defaults, so values left over from that read would show here.
    PropStream shortIn(src.substr(0, 27));
    EXPECT_FALSE(set.ReadFrom(shortIn));
    EXPECT_EQ(set.OsVersion(), CurrentPropSetOsVersion());
    EXPECT_EQ(set.ClassId(), FmtId{});
    EXPECT_EQ(set.ByteOrder(), 0xFFFE);
    EXPECT_TRUE(set.Sections().empty());
}

TEST(PropSet, SectionThatCannotBeReadIsKeptAndTheReadFails) {
    std::string src = Set({{kOtherFmt, Section({{4, Value(kVtI4, U32(4))}})},
                           {kFmtIdSummaryInformation, Section({})}});
    // Offset field of the second section entry. The first section is intact and must stay
    // readable; the second remains in the set but without properties, and the read as a whole
    // reports failure.
    src.replace(28 + 20 + 16, 4, U32(0xFFFFFFF0)); // second section far past the end
    CPropSet set;
    PropStream in(src);
    EXPECT_FALSE(set.ReadFrom(in));
    ASSERT_EQ(set.Sections().size(), 2u);
    EXPECT_EQ(set.Sections()[0]->GetProperty(4), U32(4));
    EXPECT_TRUE(set.Sections()[1]->Properties().empty());
}

TEST(PropSet, ShortWritesFail) {
    SummaryInfo si;
    si.SetTitle("Title");
    const std::string full = Written(si);
    // Cuts the write off at each length below the full one, so a failure at any point, be it in
    // the header, a table, a value or the dictionary, has to reach the caller. The exact length
    // must be enough.
    for (size_t limit = 0; limit < full.size(); ++limit) {
        PropStream s;
        s.SetWriteLimit(limit);
        EXPECT_FALSE(si.WriteTo(s)) << limit;
    }
    PropStream s;
    s.SetWriteLimit(full.size());
    EXPECT_TRUE(si.WriteTo(s));
    EXPECT_EQ(s.Bytes(), full);
}

// --- bad input ----------------------------------------------------------------------------

std::string RichStream() {
    // Collects the encodings whose length depends on counts in the data: strings, a vector of
    // strings, a wide string, a blob and a dictionary with a name. The tests that cut or alter the
    // stream thus reach each of them.
    SummaryInfo si;
    si.SetTitle("A title");
    si.Section()->SetProperty(40, U32(2) + Counted("ab") + Counted("hello"), kVtLpstr | kVtVector);
    si.Section()->SetProperty(41, Bytes({'w', 0, 0, 0}), kVtLpwstr);
    si.Section()->SetProperty(42, U32(3) + "xyz", kVtBlob);
    si.Section()->AddName("Forty", 40);
    // A second section, as another program may add one: through the set itself.
    CPropSet set;
    PropStream in(Written(si));
    EXPECT_TRUE(set.ReadFrom(in));
    set.GetSection(kOtherFmt)->SetProperty(7, U32(1), kVtI4);
    return Written(set);
}

TEST(PropBadInput, EveryPrefixReadsWithoutHarm) {
    const std::string full = RichStream();
    CPropSet ref;
    PropStream refIn(full);
    ASSERT_TRUE(ref.ReadFrom(refIn));
    const CPropSection& refSec = *ref.Sections()[0];
    // End of the first section's table: its offset from the field at 44, then 8 bytes of header
    // and 8 per entry. A prefix that ends before this must fail. For longer ones the result is
    // left open, since a cut value may just drop its property.
    const size_t tableEnd = GetU32(full, 44) + 8 + 8 * refSec.Count();
    for (size_t len = 0; len < full.size(); ++len) {
        SCOPED_TRACE(len);
        CPropSet set;
        PropStream in(full.substr(0, len));
        const bool ok = set.ReadFrom(in);
        if (len < tableEnd) {
            EXPECT_FALSE(ok);
        }
        if (set.Sections().empty())
            continue;
        // Whatever came through is exactly what the full stream holds.
        for (const CPropItem& p : set.Sections()[0]->Properties()) {
            // A property in the partial set must be complete. One whose bytes were cut off has to
            // be absent, not shortened.
            const CPropItem* r = refSec.FindProperty(p.Id());
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(p.Bytes(), r->Bytes());
            EXPECT_EQ(p.Type(), r->Type());
        }
        EXPECT_LE(set.Sections()[0]->Properties().size(), refSec.Properties().size());
        PropStream out;
        // Even a set from a failed read must be able to write itself.
        EXPECT_TRUE(set.WriteTo(out));
    }
}

TEST(PropBadInput, FlippedBytesReadWithoutHarm) {
    const std::string full = RichStream();
    for (size_t at = 0; at < full.size(); ++at) {
        // The masks invert the whole byte, its highest bit or its lowest one. The same place thus
        // becomes a very different number in one pass and a barely changed one in another, such as
        // a count off by one.
        for (unsigned char mask : {0xFFu, 0x80u, 0x01u}) {
            std::string bad = full;
            bad[at] = static_cast<char>(bad[at] ^ mask);
            SummaryInfo si;
            PropStream in(bad);
            // The result is ignored because a changed byte may or may not make the read fail. What
            // matters is that the object can still be queried and written afterwards.
            si.ReadFrom(in);
            (void)si.GetTitle();
            (void)si.GetCreateTimeText();
            // What was read writes as a sound stream that reads back to the same bytes.
            PropStream out;
            ASSERT_TRUE(si.WriteTo(out)) << at;
            CPropSet again;
            PropStream in2(out.Bytes());
            ASSERT_TRUE(again.ReadFrom(in2)) << at;
            EXPECT_EQ(Written(again), out.Bytes()) << at;
        }
    }
}

TEST(PropBadInput, HugeCountsAndOffsetsFailWithoutAllocating) {
    const uint32_t kHuge = 0xFFFFFFFF;
    struct Case {
        const char* name;
        std::string value; // stored value of property 5 in an otherwise sound section
    };
    // The counts are chosen to overflow 32-bit arithmetic as well as to exceed the data.
    // 0x80000000 wide characters doubled give 0, and a blob count of 0xFFFFFFFC plus its own 4
    // bytes also gives 0. In the last vector the first string is fine and the second is not, so
    // the whole property has to go.
    const std::vector<Case> values = {
        {"string count", U32(kVtLpstr) + U32(kHuge) + "abc"},
        {"wide count", U32(kVtLpwstr) + U32(0x80000000) + "abcd"},
        {"blob count", U32(kVtBlob) + U32(kHuge - 3)},
        {"vector of i8", U32(kVtI8 | kVtVector) + U32(kHuge) + U64(1)},
        {"vector of strings", U32(kVtLpstr | kVtVector) + U32(kHuge) + Counted("a")},
        {"vector element count", U32(kVtLpstr | kVtVector) + U32(2) + Counted("a") + U32(kHuge)},
        {"type only", U32(kVtI4)},
    };
    for (const Case& c : values) {
        SCOPED_TRACE(c.name);
        // The damaged value comes last so that nothing follows it in the stream; a type code
        // without payload then really runs into the end. Property 6 shows that the loss stays
        // confined to one value.
        PropStream in(Section({{6, Value(kVtI4, U32(6))}, {5, c.value}}));
        CPropSection sec;
        EXPECT_TRUE(sec.ReadFrom(in));
        EXPECT_EQ(sec.FindProperty(5), nullptr);
        EXPECT_EQ(sec.GetProperty(6), U32(6));
    }

    const std::string sound =
        Set({{kOtherFmt,
              Section({{0, Dictionary({{0, std::string(1, '\0')}})}, {6, Value(kVtI4, U32(6))}})}});
    // Start of the only section. The table has two entries, so the dictionary begins at 48 + 8 +
    // 16 = 72, with its entry count first, then the ID of the first name at 76 and the length of
    // that name at 80.
    const size_t sec = 48;
    struct Patch {
        const char* name;
        size_t at;
        bool readOk;
    };
    // Damage to the section table or to a property count fails the read. Damage to a single value
    // offset or within the dictionary is confined to that item, and the read still succeeds.
    for (const Patch& p :
         {Patch{"section count", 24, false}, Patch{"section offset", 44, false},
          Patch{"property count", sec + 4, false}, Patch{"value offset", sec + 8 + 8 + 4, true},
          Patch{"dictionary entries", sec + 8 + 16, true},
          Patch{"dictionary name length", sec + 8 + 16 + 8, true}}) {
        SCOPED_TRACE(p.name);
        std::string bad = sound;
        bad.replace(p.at, 4, U32(kHuge));
        CPropSet set;
        PropStream in(bad);
        EXPECT_EQ(set.ReadFrom(in), p.readOk);
    }
}

TEST(PropBadInput, TablesPointingAtTheSameBytesStopEarly) {
    // One section whose many entries all name the same blob, listed many times in the set.
    const uint32_t props = 4000, sections = 1000;
    std::string section = U32(0) + U32(props);
    // All the entries carry this one offset, just behind the table at 32008.
    const uint32_t valueAt = 8 + 8 * props;
    for (uint32_t i = 0; i < props; ++i)
        section += U32(i + 1) + U32(valueAt);
    section += Value(kVtBlob, U32(4000) + std::string(4000, 'b'));
    std::string src = U16(0xFFFE) + U16(0) + U32(0) + std::string(16, '\0') + U32(sections);
    const uint32_t sectionAt = 28 + 20 * sections;
    for (uint32_t i = 0; i < sections; ++i)
        src += std::string(16, '\0') + U32(sectionAt);
    src += section;

    CPropSet set;
    PropStream in(src);
    EXPECT_FALSE(set.ReadFrom(in));
    // Adds up what was really kept. The bound is 4 * 56044 + 4096 = 228272 bytes, enough for 57
    // copies of the blob, so reading has to give up long before the first section is complete.
    size_t total = 0;
    for (const auto& s : set.Sections())
        for (const CPropItem& p : s->Properties())
            total += p.Bytes()->size();
    EXPECT_LE(total, 4 * src.size() + 4096);
}

// --- summary information --------------------------------------------------------------------

TEST(SummaryInfoLayout, NewSummaryWrittenAsAWholeStream) {
    SummaryInfo si;
    const std::string b = Written(si);
    const std::string fmt(reinterpret_cast<const char*>(kFmtIdSummaryInformation.data()), 16);

    // Header: byte order, format version, OS version, class ID, one section.
    EXPECT_EQ(b.substr(0, 4), Bytes({0xFE, 0xFF, 0, 0}));
    EXPECT_EQ(GetU16(b, 4), CurrentPropSetOsVersion() & 0xFFFF);
    EXPECT_EQ(GetU16(b, 6), 2);
    EXPECT_EQ(b.substr(8, 16), Bytes({0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10, 0xAB, 0x91,
                                      0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}));
    EXPECT_EQ(GetU32(b, 24), 1u);
    // Section table entry.
    EXPECT_EQ(b.substr(28, 16), fmt);
    EXPECT_EQ(GetU32(b, 44), 48u);

    // Section: size to the end, 19 properties, values one after another.
    const size_t s = 48;
    EXPECT_EQ(GetU32(b, s), b.size() - s);
    // Type code, count and NUL make 9 bytes, padded to 12.
    const std::string empty = Value(kVtLpstr, Counted(""));
    const std::string zeroTime = Value(kVtFiletime, U64(0));
    const std::string zeroI4 = Value(kVtI4, U32(0));
    // In the order of writing, which is not quite that of the IDs: 13 comes before 12. The last
    // entry is the dictionary, holding just the empty section name (ID 0, length 1, a NUL), and at
    // 13 bytes it is not padded.
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {1, Bytes({2, 0, 0, 0, 0xE9, 0xFD, 0, 0})},
        {2, empty},
        {3, empty},
        {4, empty},
        {5, empty},
        {6, empty},
        {7, empty},
        {8, empty},
        {9, Value(kVtLpstr, Counted("0"))},
        {10, zeroTime},
        {11, zeroTime},
        {13, zeroTime},
        {12, zeroTime},
        {14, zeroI4},
        {15, zeroI4},
        {16, zeroI4},
        {18, empty},
        {0x80000002, zeroI4},
        {0, Bytes({1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0})},
    };
    ASSERT_EQ(GetU32(b, s + 4), expected.size());
    EXPECT_EQ(empty.size(), 12u);
    // The first value starts at 8 + 8 * 19 = 160. Each expected offset is the sum of the sizes
    // before it, so a gap or overlap between values shows up. The values add up to 209 bytes,
    // which makes the section 369 bytes long and the stream 417.
    size_t at = 8 + 8 * expected.size();
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GetU32(b, s + 8 + 8 * i), expected[i].first);
        EXPECT_EQ(GetU32(b, s + 12 + 8 * i), at);
        EXPECT_EQ(b.substr(s + at, expected[i].second.size()), expected[i].second);
        at += expected[i].second.size();
    }
    EXPECT_EQ(s + at, b.size());
}

TEST(SummaryInfoFields, TextsCountsAndSecurity) {
    SummaryInfo si;
    si.SetTitle("Tour");
    si.SetAuthor("Ann");
    // Text ends at the first NUL, so "two" is dropped.
    si.SetComments(std::string("one\0two", 7));
    // Above 2147483647, so a conversion to text that treats the count as signed would print a
    // negative number.
    si.SetPageCount(4000000000u);
    si.SetSecurity(2);
    EXPECT_EQ(si.GetTitle(), "Tour");
    EXPECT_EQ(si.GetAuthor(), "Ann");
    EXPECT_EQ(si.GetComments(), "one");
    EXPECT_EQ(si.GetSubject(), "");
    EXPECT_EQ(si.GetRevision(), "0");
    EXPECT_EQ(si.GetPageCountText(), "4000000000");
    EXPECT_EQ(si.GetWordCountText(), "0");
    EXPECT_EQ(si.GetSecurityText(), "2");
    EXPECT_EQ(si.Section()->FindProperty(kPidSecurity)->Type(), kVtI4);
    // A new summary holds its times as zero, which must give an empty text and not a date.
    EXPECT_EQ(si.GetCreateTimeText(), "");
    EXPECT_EQ(si.GetLastPrintedText(), "");
}

TEST(SummaryInfoFields, RevisionIncrement) {
    // The number is read from the start of the text: leading blanks are skipped and reading stops
    // at the first character that is no digit, so " 7b" counts as 7. Text without a number counts
    // as 0 and becomes "1".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"41", "42"}, {"abc", "1"}, {"0", "1"}, {"", "1"}, {" 7b", "8"}};
    for (const auto& [before, after] : cases) {
        SummaryInfo si;
        // Goes through the section because this puts arbitrary text into the property, including
        // what IncrementRevision() would not write itself.
        si.Section()->SetProperty(kPidRevNumber, before, kVtLpstr);
        si.IncrementRevision();
        EXPECT_EQ(si.GetRevision(), after) << before;
    }
}

TEST(SummaryInfoFields, StandardSecurityIdIsAnOrdinaryProperty) {
    const std::string src =
        Set({{kFmtIdSummaryInformation,
              Section({{2, Value(kVtLpstr, Counted("T"))}, {19, Value(kVtI4, U32(5))}})}},
            kFmtIdSummaryInformation);
    SummaryInfo si;
    PropStream in(src);
    ASSERT_TRUE(si.ReadFrom(in));
    EXPECT_EQ(si.GetTitle(), "T");
    // GetSecurityText() does not look at ID 19, though the property is kept and written back. The
    // revision is empty, not "0", because a read replaces the properties a new summary starts
    // with.
    EXPECT_EQ(si.GetSecurityText(), "");
    EXPECT_EQ(si.GetRevision(), "");
    const std::string out = Written(si);
    EXPECT_EQ(TableIds(out, 48), (std::vector<uint32_t>{2, 19, 0}));
    // Value of property 19: section at 48, 8 bytes of header, three table entries of 8 bytes, and
    // 12 for the title (4 + 4 + 2, padded).
    EXPECT_EQ(out.substr(48 + 8 + 24 + 12, 8), Value(kVtI4, U32(5)));
}

// The summary holds its property set: the set's sections cannot be removed or replaced past
// the summary (which would leave its section pointer dangling), only looked at.
static_assert(!std::is_base_of_v<CPropSet, SummaryInfo>);
// Tests something the check above does not put directly: that a summary cannot be passed where a
// pointer to the set is expected, by inheritance or otherwise.
static_assert(!std::is_convertible_v<SummaryInfo*, CPropSet*>);
// The call depends on the template parameter, so if it does not compile the concept is merely
// false instead of stopping the build. It holds when PropertySet() gives access that allows
// changes.
template <typename S>
concept RemovesSectionsPastTheSummary = requires(S& s) {
    s.PropertySet().RemoveAllSections();
};
template <typename S>
concept ReadsSectionsPastTheSummary = requires(S& s, PropStream& in) {
    s.PropertySet().ReadFrom(in);
};
static_assert(!RemovesSectionsPastTheSummary<SummaryInfo>);
static_assert(!ReadsSectionsPastTheSummary<SummaryInfo>);
// The checks themselves can fail: a holder that hands out its set is caught.
struct HandsOutItsSet {
    CPropSet set;
    CPropSet& PropertySet() { return set; }
};
static_assert(RemovesSectionsPastTheSummary<HandsOutItsSet>);
static_assert(ReadsSectionsPastTheSummary<HandsOutItsSet>);

TEST(SummaryInfoSections, EveryWayOfDroppingSectionsLeavesTheSettersSafe) {
    const std::string other = Set({{kOtherFmt, Section({{2, Value(kVtLpstr, Counted("x"))}})}});
    // In each case the section that the setters work on goes away: removed outright, replaced by a
    // set that has another format only, or lost to a read that fails in the header.
    const std::function<void(SummaryInfo&)> drops[] = {
        [](SummaryInfo& si) { si.RemoveAllSections(); },
        [&](SummaryInfo& si) {
            PropStream in(other);
            EXPECT_TRUE(si.ReadFrom(in));
        },
        [](SummaryInfo& si) {
            PropStream in(std::string("\xFE\xFF", 2)); // cut short: no sections
            si.ReadFrom(in);
        },
    };
    for (size_t i = 0; i < std::size(drops); ++i) {
        SCOPED_TRACE(i);
        SummaryInfo si;
        si.SetTitle("before");
        drops[i](si);
        // Needs a summary section to be bound again already. If the setter used the one from
        // before the drop, it would write to an object that is gone.
        si.SetTitle("after");
        si.IncrementRevision();
        EXPECT_EQ(si.GetTitle(), "after");
        SummaryInfo back;
        PropStream in(Written(si));
        ASSERT_TRUE(back.ReadFrom(in));
        EXPECT_EQ(back.GetTitle(), "after");
        EXPECT_EQ(back.GetRevision(), "1");
    }
}

// Fixes the current time for one test and clears it afterwards. The override belongs to the clock
// and not to the test, so without TearDown() it would carry over into tests that run later.
class SummaryInfoClock : public ::testing::Test {
  protected:
    static constexpr int64_t kT = 1700000000;
    void SetUp() override { clock::SetNowForTesting(kT); }
    void TearDown() override { clock::SetNowForTesting(std::nullopt); }
};

TEST_F(SummaryInfoClock, EditTimeCountsWholeMinutes) {
    SummaryInfo si;
    si.StartEditTimer();
    // The text includes the time since StartEditTimer() as well as the stored time, rounded down
    // to minutes: 59 seconds give 0 and 150 give 2.
    EXPECT_EQ(si.GetEditTimeText(), "0 min");
    clock::SetNowForTesting(kT + 59);
    EXPECT_EQ(si.GetEditTimeText(), "0 min");
    clock::SetNowForTesting(kT + 150);
    EXPECT_EQ(si.GetEditTimeText(), "2 min");
    si.AddEditTime();
    // AddEditTime() stores the elapsed time; the timer then has to be restarted, or the same 150
    // seconds would be counted again. Stored are units of 100 ns, so 150 s is 1500000000. Thirty
    // seconds later the total is 180 s, or 3 min.
    si.StartEditTimer();
    EXPECT_EQ(si.Section()->GetProperty(kPidEditTime), U64(150ull * 10000000));
    clock::SetNowForTesting(kT + 180);
    EXPECT_EQ(si.GetEditTimeText(), "3 min");
    clock::SetNowForTesting(kT - 1000); // clock set back: nothing is added
    EXPECT_EQ(si.GetEditTimeText(), "2 min");
}

TEST_F(SummaryInfoClock, DateTextsAreLocalTimeOrEmpty) {
    SummaryInfo si;
    EXPECT_EQ(si.GetCreateTimeText(), "");
    si.SetCreateTime();
    EXPECT_EQ(si.Section()->GetProperty(kPidCreateTime), U64(clock::UnixToFileTime(kT)));
    // The expected text comes from the same clock function, so the test holds in any time zone.
    // The check after it rules out that both sides are merely empty.
    EXPECT_EQ(si.GetCreateTimeText(), clock::LocalDateTimeText(kT));
    EXPECT_NE(si.GetCreateTimeText(), "");
    clock::SetNowForTesting(kT + 3600);
    si.SetLastSaveTime();
    EXPECT_EQ(si.GetLastSaveTimeText(), clock::LocalDateTimeText(kT + 3600));
    EXPECT_EQ(si.GetLastPrintedText(), "");
}

TEST_F(SummaryInfoClock, SavedOnceAndReadBackFromStorage) {
    SummaryInfo si;
    si.StartEditTimer();
    si.SetCreateTime();
    si.SetAppName("Kelvane");
    si.SetAuthor("Ann");
    clock::SetNowForTesting(kT + 125);
    // The steps of a save, in the order they depend on: the elapsed time is added and the timer
    // restarted before the stream is written, otherwise the stored edit time would lack this
    // session.
    si.SetLastSaveTime();
    si.IncrementRevision();
    si.SetLastAuthor(si.GetAuthor());
    si.AddEditTime();
    si.StartEditTimer();
    FakeStorage storage;
    ASSERT_TRUE(si.WriteToStorage(&storage));
    EXPECT_EQ(storage.commits, 1);
    ASSERT_EQ(storage.streams.count("\005SummaryInformation"), 1u);

    SummaryInfo back;
    // The clock still stands at kT + 125, so this timer adds nothing and the 2 min below come from
    // the stored 125 seconds alone.
    back.StartEditTimer();
    ASSERT_TRUE(back.ReadFromStorage(&storage));
    EXPECT_EQ(back.GetRevision(), "1");
    EXPECT_EQ(back.GetLastAuthor(), "Ann");
    EXPECT_EQ(back.GetAppName(), "Kelvane");
    EXPECT_EQ(back.GetEditTimeText(), "2 min");
    EXPECT_EQ(back.GetLastSaveTimeText(), clock::LocalDateTimeText(kT + 125));
    EXPECT_EQ(back.GetCreateTimeText(), clock::LocalDateTimeText(kT));
    PropStream again;
    ASSERT_TRUE(back.WriteTo(again));
    // Reading and writing without a change gives the same bytes as in storage, so nothing is lost
    // or rearranged on the way.
    EXPECT_EQ(again.Bytes(), storage.streams.at(kSummaryStreamName));
}

TEST(SummaryInfoStorage, MissingStreamOrStorageChangesNothing) {
    SummaryInfo si;
    si.SetTitle("Kept");
    FakeStorage storage;
    // Neither a storage without the stream nor a null one may touch the summary: the title and the
    // initial revision must still be there afterwards.
    EXPECT_FALSE(si.ReadFromStorage(&storage));
    EXPECT_FALSE(si.ReadFromStorage(nullptr));
    EXPECT_FALSE(si.WriteToStorage(nullptr));
    EXPECT_EQ(si.GetTitle(), "Kept");
    EXPECT_EQ(si.GetRevision(), "0");

    // A stream without a summary section leaves an empty one bound.
    storage.streams[kSummaryStreamName] =
        Set({{kOtherFmt, Section({{2, Value(kVtLpstr, Counted("x"))}})}});
    EXPECT_TRUE(si.ReadFromStorage(&storage));
    ASSERT_NE(si.Section(), nullptr);
    // The section is created by the read, next to the one from the stream, which makes two in the
    // set. Property 2 of the other section must not appear as the title.
    EXPECT_EQ(si.Section()->FormatId(), kFmtIdSummaryInformation);
    EXPECT_EQ(si.GetTitle(), "");
    // Empty and not "0" as in a new summary: a section bound after a read starts without
    // properties. IncrementRevision() therefore finds no revision, counts from 0 and creates the
    // property.
    EXPECT_EQ(si.GetPageCountText(), "");
    si.IncrementRevision();
    EXPECT_EQ(si.GetRevision(), "1");
    EXPECT_EQ(si.PropertySet().Sections().size(), 2u);
}

} // namespace
} // namespace kelvane
