#include "cli/json_io.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <istream>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include <simdjson.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/utf8.h"
#include "model/archive.h"
#include "model/labels.h"
#include "model/node_kind.h"
#include "model/tree_archive.h"
#include "model/tree_ops.h"
#include "props/prop_set.h"
#include "props/summary_info.h"

namespace kelvane::cli {

namespace {

// Property ID of the revision number in the summary section; SummaryInfo only increments it,
// so a revision given in JSON is stored through the section.
constexpr uint32_t kPidRevision = 9;

std::string Member(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::string Element(const std::string& path, size_t index) {
    return path + "[" + std::to_string(index) + "]";
}

// A short, one-line rendering of a JSON value for messages.
std::string Shown(const Json& v) {
    std::string s = v.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (s.size() > 60)
        s = s.substr(0, 57) + "...";
    return s;
}

std::string Article(const char* type) {
    const char c = type[0];
    return (c == 'a' || c == 'o' || c == 'e' || c == 'i' || c == 'u') ? "an" : "a";
}

const Json& ExpectObject(const Json& v, const std::string& path) {
    if (!v.is_object())
        throw JsonInputError(path, "expected an object, got " + Article(v.type_name()) + " " +
                                       v.type_name());
    return v;
}

const Json& ExpectArray(const Json& v, const std::string& path) {
    if (!v.is_array())
        throw JsonInputError(path, "expected an array, got " + Article(v.type_name()) + " " +
                                       v.type_name());
    return v;
}

// Refuses keys the object may not hold. `readOnly` keys are what a dump adds; they are
// accepted so that a dump can be built again, and otherwise ignored.
void CheckKeys(const Json& obj, const std::string& path,
               std::initializer_list<std::string_view> known,
               std::initializer_list<std::string_view> readOnly = {}) {
    for (const auto& item : obj.items()) {
        const std::string& k = item.key();
        if (std::find(known.begin(), known.end(), k) != known.end())
            continue;
        if (std::find(readOnly.begin(), readOnly.end(), k) != readOnly.end())
            continue;
        throw JsonInputError(Member(path, k), "unknown key");
    }
}

int64_t ExpectInteger(const Json& v, const std::string& path, int64_t lo, int64_t hi) {
    auto outOfRange = [&] {
        return JsonInputError(path, Shown(v) + " is out of range (" + std::to_string(lo) + " to " +
                                        std::to_string(hi) + ")");
    };
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(hi))
            throw outOfRange();
        return static_cast<int64_t>(u);
    }
    if (v.is_number_integer()) {
        const int64_t i = v.get<int64_t>();
        if (i < lo || i > hi)
            throw outOfRange();
        return i;
    }
    if (v.is_number_float())
        throw JsonInputError(path, "expected an integer, got " + Shown(v));
    throw JsonInputError(path, "expected an integer, got " + Article(v.type_name()) + " " +
                                   v.type_name());
}

uint32_t ExpectU32(const Json& v, const std::string& path) {
    return static_cast<uint32_t>(ExpectInteger(v, path, 0, std::numeric_limits<uint32_t>::max()));
}

int32_t ExpectI32(const Json& v, const std::string& path) {
    return static_cast<int32_t>(ExpectInteger(v, path, std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max()));
}

// A text of the document. The script is XML, which cannot hold NUL or the other C0 control
// characters besides TAB, LF and CR; the writer would show them as U+FFFD, so a description
// that holds one is refused rather than published changed. (Summary texts are stored
// NUL-terminated, so a NUL would also cut them.)
std::string ExpectText(const Json& v, const std::string& path) {
    if (!v.is_string())
        throw JsonInputError(path, "expected a string, got " + Article(v.type_name()) + " " +
                                       v.type_name());
    const std::string& s = v.get_ref<const std::string&>();
    for (const char c : s) {
        if (IsForbiddenControl(static_cast<unsigned char>(c))) {
            static const char kHex[] = "0123456789ABCDEF";
            const auto u = static_cast<unsigned char>(c);
            throw JsonInputError(path,
                                 std::string("a text cannot hold the control character U+00") +
                                     kHex[u >> 4] + kHex[u & 0xF]);
        }
    }
    return s;
}

template <typename F> void IfPresent(const Json& obj, std::string_view key, F&& f) {
    auto it = obj.find(key);
    if (it != obj.end())
        f(*it);
}

void ReadPlayer(const Json& j, const std::string& path, CKelvaneDoc& doc) {
    ExpectObject(j, path);
    CheckKeys(j, path, {"width", "height", "color"});
    PlayerAttributes p = doc.Player();
    IfPresent(j, "width", [&](const Json& v) { p.width = ExpectU32(v, Member(path, "width")); });
    IfPresent(j, "height", [&](const Json& v) { p.height = ExpectU32(v, Member(path, "height")); });
    IfPresent(j, "color", [&](const Json& v) { p.color = ExpectU32(v, Member(path, "color")); });
    doc.SetPlayer(p);
}

void ReadBase(const Json& j, const std::string& path, CKelvaneDoc& doc) {
    ExpectObject(j, path);
    CheckKeys(j, path, {"local", "remote"});
    std::string local = doc.LocalBase();
    std::string remote = doc.RemoteBase();
    IfPresent(j, "local", [&](const Json& v) { local = ExpectText(v, Member(path, "local")); });
    IfPresent(j, "remote", [&](const Json& v) { remote = ExpectText(v, Member(path, "remote")); });
    doc.SetBaseAddressesRaw(local, remote);
}

CSmilRegion ReadRegion(const Json& j, const std::string& path) {
    ExpectObject(j, path);
    CheckKeys(j, path, {"name", "fit", "left", "top", "width", "height", "color", "zIndex"});
    CSmilRegion r;
    IfPresent(j, "name", [&](const Json& v) { r.name = ExpectText(v, Member(path, "name")); });
    IfPresent(j, "fit", [&](const Json& v) { r.fit = ExpectText(v, Member(path, "fit")); });
    IfPresent(j, "left", [&](const Json& v) { r.left = ExpectU32(v, Member(path, "left")); });
    IfPresent(j, "top", [&](const Json& v) { r.top = ExpectU32(v, Member(path, "top")); });
    IfPresent(j, "width", [&](const Json& v) { r.width = ExpectU32(v, Member(path, "width")); });
    IfPresent(j, "height", [&](const Json& v) { r.height = ExpectU32(v, Member(path, "height")); });
    IfPresent(j, "color", [&](const Json& v) { r.color = ExpectU32(v, Member(path, "color")); });
    IfPresent(j, "zIndex", [&](const Json& v) { r.zIndex = ExpectI32(v, Member(path, "zIndex")); });
    return r;
}

void ReadRegions(const Json& j, const std::string& path, CKelvaneDoc& doc) {
    ExpectArray(j, path);
    std::vector<CSmilRegion> regions;
    regions.reserve(j.size());
    for (size_t i = 0; i < j.size(); ++i)
        regions.push_back(ReadRegion(j[i], Element(path, i)));
    doc.Regions().RemoveAllRegions();
    for (auto& r : regions)
        doc.Regions().AddRegion(std::move(r));
}

struct JsonNode {
    int32_t level = 0;
    NodeKind kind = NodeKind::Script;
    std::string label;
    uint32_t data = 0;
};

// The node at path[index]. Its key path is put together only for a message: the checks of a
// well-formed node take the value as it is, and anything else goes to the Expect functions,
// which give the message.
JsonNode ReadNode(const Json& j, const std::string& path, size_t index) {
    auto at = [&] { return Element(path, index); };
    if (!j.is_object())
        ExpectObject(j, at());
    static constexpr std::string_view kKeys[] = {"level", "kind", "label", "data"};
    for (const auto& item : j.items())
        if (std::find(std::begin(kKeys), std::end(kKeys), item.key()) == std::end(kKeys))
            CheckKeys(j, at(), {"level", "kind", "label", "data"});
    auto integer = [&](const Json& v, std::string_view key, int64_t lo, int64_t hi) {
        if (v.is_number_unsigned()) {
            const uint64_t u = v.get<uint64_t>();
            if (u <= static_cast<uint64_t>(hi))
                return static_cast<int64_t>(u);
        } else if (v.is_number_integer()) {
            const int64_t i = v.get<int64_t>();
            if (i >= lo && i <= hi)
                return i;
        }
        return ExpectInteger(v, Member(at(), key), lo, hi);
    };
    constexpr int64_t kI32Min = std::numeric_limits<int32_t>::min();
    constexpr int64_t kI32Max = std::numeric_limits<int32_t>::max();
    JsonNode n;
    IfPresent(j, "level", [&](const Json& v) {
        n.level = static_cast<int32_t>(integer(v, "level", kI32Min, kI32Max));
    });
    IfPresent(j, "kind", [&](const Json& v) {
        n.kind = static_cast<NodeKind>(integer(v, "kind", kI32Min, kI32Max));
    });
    IfPresent(j, "label", [&](const Json& v) {
        const std::string* s = v.is_string() ? &v.get_ref<const std::string&>() : nullptr;
        if (s && std::none_of(s->begin(), s->end(), [](char c) {
                return IsForbiddenControl(static_cast<unsigned char>(c));
            }))
            n.label = *s;
        else
            n.label = ExpectText(v, Member(at(), "label"));
    });
    IfPresent(j, "data", [&](const Json& v) {
        n.data = static_cast<uint32_t>(integer(v, "data", 0, std::numeric_limits<uint32_t>::max()));
    });
    return n;
}

// One node record as a document file holds it: the label split into location and region, and
// the data word as duration or clip times by kind.
// A clip label's region and location, as GetNodeRegion and GetNodeLocation split it, without
// copying them.
struct ClipLabel {
    std::string_view region;
    std::string_view location;
};
ClipLabel SplitClipLabel(std::string_view label) {
    const size_t p = label.find(kClipSeparator);
    if (p == std::string_view::npos)
        return {{}, label};
    return {label.substr(0, p), label.substr(p + kClipSeparator.size())};
}

void WriteRecord(ArchiveWriter& ar, const JsonNode& n, const ClipLabel& parts) {
    ar.WriteI32(n.level);
    ar.WriteI32(static_cast<int32_t>(n.kind));
    ar.WriteString(parts.location);
    ar.WriteString(parts.region);
    if (IsTimedClip(n.kind)) {
        ar.WriteI32(static_cast<int32_t>(n.data));
        ar.WriteI32(-1);
        ar.WriteI32(-1);
    } else if (IsStreamClip(n.kind)) {
        ar.WriteI32(-1);
        ar.WriteI32(static_cast<int32_t>(ClipBeginMs(n.data)));
        ar.WriteI32(static_cast<int32_t>(ClipEndMs(n.data)));
    } else {
        ar.WriteI32(-1);
        ar.WriteI32(-1);
        ar.WriteI32(-1);
    }
}

constexpr size_t kNoRecord = std::numeric_limits<size_t>::max();

// Of the node records WriteRecord wrote after the count, the index of the one whose bytes
// hold the position `pos` (the end of a record counts as its own), or kNoRecord when it is in
// none. Records are walked only for a message, so none of their offsets is kept.
size_t RecordAt(std::string_view bytes, size_t pos) {
    constexpr size_t kFirst = 4; // the count
    if (pos <= kFirst || bytes.size() < kFirst)
        return kNoRecord;
    ArchiveReader rd(bytes.substr(kFirst));
    for (size_t i = 0; !rd.AtEnd(); ++i) {
        rd.ReadI32();        // level
        rd.ReadI32();        // kind
        rd.ReadStringView(); // location
        rd.ReadStringView(); // region
        for (int k = 0; k < 3; ++k)
            rd.ReadI32(); // duration, clip begin, clip end
        if (pos <= kFirst + rd.Position())
            return i;
    }
    return kNoRecord;
}

// The tree list, read one node at a time into the node records of a document file and
// rebuilt by the file's own loader, so that both place nodes by the same rule and refuse the
// same lists. Only the records are kept, not the JSON nodes. The refusals come in Finish in
// the order of a whole reading: the first node that cannot be read, then what the loader
// refuses, then the first label or data word the file could not hold as given.
class TreeListReader {
  public:
    explicit TreeListReader(std::string path) : path_(std::move(path)) {
        ar_.WriteU32(0); // the count, set in Finish
    }

    void Add(const Json& j) {
        const size_t i = count_++;
        if (nodeError_)
            return;
        if (count_ > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
            nodeError_ = JsonInputError(path_, "too many nodes");
            return;
        }
        JsonNode n;
        try {
            n = ReadNode(j, path_, i);
        } catch (const JsonInputError& e) {
            nodeError_ = e;
            return;
        }
        Store(n, i);
    }

    // A node whose fields were read and checked as ReadNode checks them.
    void AddWellFormed(const JsonNode& n) { Store(n, count_++); }
    size_t Count() const { return count_; }
    // The bytes of the records so far, and room for `bytes` in all, so that the records do
    // not move as they grow.
    size_t RecordBytes() const { return ar_.Size(); }
    void ReserveRecords(size_t bytes) { ar_.Reserve(bytes); }

    void Finish(PresentationTree& tree) {
        if (nodeError_)
            throw *nodeError_;
        std::string bytes = ar_.TakeBytes();
        const auto count = static_cast<uint32_t>(count_);
        for (int k = 0; k < 4; ++k)
            bytes[static_cast<size_t>(k)] = static_cast<char>((count >> (8 * k)) & 0xFF);
        ArchiveReader rd(bytes);
        try {
            LoadTreeRecords(tree, rd, std::max(GetProgramVersion(), kVersionNewKinds));
        } catch (const ArchiveError& e) {
            // The record being placed is the one whose bytes the reader had entered.
            const size_t record = RecordAt(bytes, rd.Position());
            if (record != kNoRecord)
                throw JsonInputError(Element(path_, record), e.what());
            throw JsonInputError(path_, e.what());
        }
        if (tree.NodeCount() != count_)
            throw JsonInputError(path_, "the nodes cannot be placed in one tree");
        if (storeError_)
            throw *storeError_;
    }

  private:
    void Store(const JsonNode& n, size_t i) {
        const ClipLabel parts = SplitClipLabel(n.label);
        WriteRecord(ar_, n, parts);
        if (!storeError_)
            CheckStoredAsGiven(n, parts, i);
    }

    // Refuses what the file form cannot hold as given, rather than change it silently: a
    // label that does not survive the split into region and location, a data word the node's
    // kind does not keep. The loader makes the label and the data word of the record so.
    void CheckStoredAsGiven(const JsonNode& n, const ClipLabel& parts, size_t i) {
        // The loader's label is MakeClipLabel(region, location): the label itself, unless the
        // region is empty and the location is not the whole label.
        if (parts.region.empty() && parts.location.size() != n.label.size()) {
            const std::string label = MakeClipLabel(parts.region, parts.location);
            storeError_ = JsonInputError(Member(Element(path_, i), "label"),
                                         "cannot be stored as given: the document would hold " +
                                             Shown(Json(label)));
            return;
        }
        constexpr int32_t kNotSet = -1;
        int32_t duration = kNotSet, begin = kNotSet, end = kNotSet;
        if (IsTimedClip(n.kind)) {
            duration = static_cast<int32_t>(n.data);
        } else if (IsStreamClip(n.kind)) {
            begin = static_cast<int32_t>(ClipBeginMs(n.data));
            end = static_cast<int32_t>(ClipEndMs(n.data));
        }
        uint32_t data = 0;
        if (duration != kNotSet)
            data = static_cast<uint32_t>(duration);
        if (begin != kNotSet)
            data = WithClipBegin(data, static_cast<uint32_t>(begin));
        if (end != kNotSet)
            data = WithClipEnd(data, static_cast<uint32_t>(end));
        if (data != n.data)
            storeError_ =
                JsonInputError(Member(Element(path_, i), "data"),
                               std::to_string(n.data) + " cannot be stored for a node of kind " +
                                   std::to_string(static_cast<int32_t>(n.kind)) +
                                   ": the document would hold " + std::to_string(data));
    }

    std::string path_;
    ArchiveWriter ar_;
    size_t count_ = 0;
    std::optional<JsonInputError> nodeError_;
    std::optional<JsonInputError> storeError_;
};

void ReadTree(const Json& j, const std::string& path, PresentationTree& tree) {
    ExpectArray(j, path);
    if (j.size() > std::numeric_limits<int32_t>::max())
        throw JsonInputError(path, "too many nodes");
    TreeListReader reader(path);
    for (const Json& node : j)
        reader.Add(node);
    reader.Finish(tree);
}

void ReadSummary(const Json& j, const std::string& path, CKelvaneDoc& doc) {
    ExpectObject(j, path);
    CheckKeys(j, path,
              {"title", "subject", "author", "keywords", "comments", "template", "lastAuthor",
               "revision", "appName"},
              {"editTime", "lastPrinted", "created", "lastSaved", "pageCount", "wordCount",
               "charCount", "security"});
    // Every value is checked before the summary changes.
    struct Field {
        const char* key;
        void (SummaryInfo::*set)(const std::string&);
    };
    static constexpr Field kFields[] = {
        {"title", &SummaryInfo::SetTitle},           {"subject", &SummaryInfo::SetSubject},
        {"author", &SummaryInfo::SetAuthor},         {"keywords", &SummaryInfo::SetKeywords},
        {"comments", &SummaryInfo::SetComments},     {"template", &SummaryInfo::SetTemplate},
        {"lastAuthor", &SummaryInfo::SetLastAuthor}, {"appName", &SummaryInfo::SetAppName},
    };
    std::vector<std::pair<void (SummaryInfo::*)(const std::string&), std::string>> sets;
    for (const Field& f : kFields)
        IfPresent(j, f.key, [&](const Json& v) {
            sets.emplace_back(f.set, ExpectText(v, Member(path, f.key)));
        });
    std::optional<std::string> revision;
    IfPresent(j, "revision",
              [&](const Json& v) { revision = ExpectText(v, Member(path, "revision")); });

    SummaryInfo* s = doc.Summary();
    if (!s)
        throw JsonInputError(path, "the document holds no summary information");
    for (auto& [set, value] : sets)
        (s->*set)(value);
    if (revision && !(s->Section() && s->Section()->SetProperty(kPidRevision, *revision, kVtLpstr)))
        throw JsonInputError(Member(path, "revision"), "cannot be stored");
}

} // namespace

namespace {

// JsonToDocument, with the tree list already read by `streamed` when it is given.
void FillDocument(const Json& json, CKelvaneDoc& doc, PresentationTree& tree,
                  TreeListReader* streamed) {
    ExpectObject(json, "");
    CheckKeys(json, "", {"player", "base", "regions", "tree", "summary"},
              {"version", "identifier"});
    IfPresent(json, "player", [&](const Json& v) { ReadPlayer(v, "player", doc); });
    IfPresent(json, "base", [&](const Json& v) { ReadBase(v, "base", doc); });
    IfPresent(json, "regions", [&](const Json& v) { ReadRegions(v, "regions", doc); });
    if (auto it = json.find("tree"); it != json.end()) {
        if (streamed)
            streamed->Finish(tree);
        else
            ReadTree(*it, "tree", tree);
    } else if (tree.Empty())
        BuildInitialTree(tree);
    IfPresent(json, "summary", [&](const Json& v) { ReadSummary(v, "summary", doc); });
}

// "number overflow parsing '1e400'": the number as written is between the quotes.
JsonInputError NumberOutOfRange(const Json::out_of_range& e, const std::string& where) {
    const std::string what = e.what();
    const size_t first = what.find('\''), last = what.rfind('\'');
    const std::string number = first != std::string::npos && last > first
                                   ? what.substr(first + 1, last - first - 1)
                                   : std::string("the number");
    return JsonInputError(where, number + " is out of range");
}

} // namespace

// Builds the JSON value of a whole parse as nlohmann's own parser does, except for the
// elements of the top-level "tree" array: each is handed to a TreeListReader as soon as it
// is complete and then dropped, so that memory does not grow with the tree list.
class StreamingBuild {
  public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return Value(Json(nullptr)); }

    bool boolean(bool v) { return Value(Json(v)); }
    bool number_integer(number_integer_t v) { return Value(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return Value(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return Value(Json(v)); }
    bool string(string_t& v) { return Value(Json(std::move(v))); }
    bool binary(binary_t& v) { return Value(Json::binary(std::move(v))); }

    bool start_object(std::size_t) {
        where_.push_back(Frame{});
        Open(Json::object());
        return true;
    }
    bool key(string_t& k) {
        where_.back().key = k;
        Active().key = std::move(k);
        return true;
    }
    bool end_object() {
        where_.pop_back();
        ValueDone();
        Close();
        return true;
    }
    bool start_array(std::size_t) {
        where_.push_back(Frame{true, {}, 0});
        // The top-level object's "tree": its elements go to the reader one by one, and the
        // value holds an empty list in its place.
        if (!streaming_ && main_.stack.size() == 1 && main_.stack.back()->is_object() &&
            main_.key == "tree") {
            (*main_.stack.back())[main_.key] = Json::array();
            reader_ = std::make_unique<TreeListReader>("tree");
            streaming_ = true;
            return true;
        }
        Open(Json::array());
        return true;
    }
    bool end_array() {
        where_.pop_back();
        ValueDone();
        if (streaming_ && element_.stack.empty()) {
            streaming_ = false;
            return true;
        }
        Close();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        if (const auto* p = dynamic_cast<const Json::parse_error*>(&e))
            throw *p;
        if (const auto* o = dynamic_cast<const Json::out_of_range*>(&e))
            throw NumberOutOfRange(*o, Where());
        throw e;
    }

    Json& Root() { return main_.root; }
    // The reader of the tree list, when the value's "tree" is the list it read.
    TreeListReader* Tree() {
        if (!reader_ || !main_.root.is_object())
            return nullptr;
        auto it = main_.root.find("tree");
        return it != main_.root.end() && it->is_array() && it->empty() && treeIsStreamed_
                   ? reader_.get()
                   : nullptr;
    }

  private:
    struct Builder {
        Json root;
        std::vector<Json*> stack;
        string_t key;
    };
    Builder& Active() { return streaming_ ? element_ : main_; }

    Json* Put(Json&& v) {
        Builder& b = Active();
        if (b.stack.empty()) {
            b.root = std::move(v);
            return &b.root;
        }
        Json& top = *b.stack.back();
        if (top.is_array()) {
            top.push_back(std::move(v));
            return &top.back();
        }
        Json& slot = top[b.key];
        slot = std::move(v);
        // A later "tree" at the top level takes the place of a streamed one.
        if (&b == &main_ && b.stack.size() == 1 && b.key == "tree")
            treeIsStreamed_ = false;
        return &slot;
    }
    bool Value(Json&& v) {
        ValueDone();
        Put(std::move(v));
        if (streaming_ && element_.stack.empty())
            ElementDone();
        return true;
    }
    void Open(Json&& container) {
        Json* at = Put(std::move(container));
        Active().stack.push_back(at);
    }
    void Close() {
        Builder& b = Active();
        b.stack.pop_back();
        if (streaming_ && b.stack.empty())
            ElementDone();
    }
    void ElementDone() {
        reader_->Add(element_.root);
        element_.root = Json();
        if (main_.stack.size() == 1)
            treeIsStreamed_ = true;
    }

    // Where the parser stands, so that a number it cannot hold is named by its key: one frame
    // per open object (its current key) or array (the elements it has so far).
    struct Frame {
        bool array = false;
        std::string key;
        size_t count = 0;
    };
    void ValueDone() {
        if (!where_.empty() && where_.back().array)
            ++where_.back().count;
    }
    std::string Where() const {
        std::string path;
        for (const Frame& f : where_)
            path = f.array ? Element(path, f.count) : Member(path, f.key);
        return path;
    }

    std::vector<Frame> where_;
    Builder main_;
    Builder element_;
    bool streaming_ = false;
    bool treeIsStreamed_ = false;
    std::unique_ptr<TreeListReader> reader_;
};

// The quick reading of a build's JSON text, for the text a dump writes and whatever else holds
// only what it takes. The text is read in large pieces; a small scanner that knows no more of
// JSON than strings and brackets finds the top-level "tree" array and the commas between its
// elements; simdjson parses the elements a batch at a time, and each becomes a node record at
// once; nlohmann parses the rest of the text, with an empty list in the tree's place, into the
// JSON value the reference reading holds. It takes only nodes that are objects of the four
// keys, whose values have the types and ranges ReadNode takes as they are. Anything else (a
// syntax error anywhere, a node that ReadNode would refuse, a second "tree", a number either
// parser reads otherwise) makes Read return false: the caller then reads the text again from
// its start the reference way, which gives the refusal and its message in their order.
class QuickBuildReading {
  public:
    explicit QuickBuildReading(QuickReadingSizes sizes)
        : pieceSize_(std::max<size_t>(sizes.piece, 1)), batchSize_(sizes.batch) {}

    bool Read(std::istream& in) {
        const std::istream::pos_type start = in.tellg();
        if (in.seekg(0, std::ios::end)) {
            const std::istream::pos_type end = in.tellg();
            if (end != std::istream::pos_type(-1) && end > start)
                textSize_ = static_cast<size_t>(end - start);
        }
        in.clear();
        if (!in.seekg(start))
            return false;
        // A small text is read in one piece of its own size (and one more byte, to see its end).
        const size_t pieceSize = textSize_ > 0 ? std::min(pieceSize_, textSize_ + 1) : pieceSize_;
        const auto piece = std::make_unique_for_overwrite<char[]>(pieceSize);
        for (;;) {
            in.read(piece.get(), static_cast<std::streamsize>(pieceSize));
            const auto got = static_cast<size_t>(in.gcount());
            if (got == 0)
                break;
            consumed_ += got;
            if (!Feed(piece.get(), piece.get() + got))
                return false;
        }
        // The last batch of a skimmed list holds its end and what follows: scanned now.
        while (inTree_ && skimming_) {
            ScanAgain();
            if (!Feed(nullptr, nullptr))
                return false;
        }
        if (in.bad() || inTree_ || inString_ || depth_ != 0 || !ParseRest())
            return false;
        // Only the value and the records are needed from here on; the parsers' buffers go
        // before the tree is built.
        parser_ = simdjson::dom::parser();
        std::string().swap(batch_);
        std::string().swap(again_);
        std::string().swap(rest_);
        return true;
    }

    Json& Root() { return root_; }
    // The reader of the tree list, when the text has one with at least one node (an empty
    // list is read from the value, as the reference reading does).
    TreeListReader* Tree() { return reader_ && reader_->Count() > 0 ? reader_.get() : nullptr; }

  private:
    // Beyond this the text outside the tree list is left to the reference reading.
    static constexpr size_t kRestLimit = size_t{64} << 20;

    // The bytes the scanner stops at inside the tree list: those of strings and brackets.
    static constexpr std::array<bool, 256> kStops = [] {
        std::array<bool, 256> t{};
        for (const unsigned char c : std::string_view("\"\\[]{},"))
            t[c] = true;
        return t;
    }();

    static bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // A piece of the text, and the bytes that a wrong guess leaves to be scanned again.
    bool Feed(const char* p, const char* end) {
        for (;;) {
            if (!Scan(p, end))
                return false;
            if (!scanAgain_)
                return true;
            scanAgain_ = false;
            const std::string again = std::move(again_);
            again_.clear();
            if (!Scan(again.data(), again.data() + again.size()))
                return false;
            if (!scanAgain_)
                return true;
            p = end = nullptr;
        }
    }

    bool Scan(const char* p, const char* end) {
        while (p < end && !scanAgain_) {
            if (!inTree_)
                p = ScanTop(p, end);
            else if (skimming_)
                p = Skim(p, end);
            else
                p = ScanTree(p, end);
            if (!p)
                return false;
        }
        return rest_.size() <= kRestLimit;
    }

    // Inside the tree list, from a place between two elements: the bytes go into the batch
    // unscanned, and once it is large enough it is cut at its last comma after a "}" and
    // parsed up to there. Parsed as a list, that part is elements and nothing else: from a
    // place between elements, a comma inside a string or inside an element leaves a string
    // or a bracket open, and the list's own end a "]" with more after it, which simdjson
    // refuses. A part it refuses (a wrong guess, or a broken text) is scanned byte by byte.
    const char* Skim(const char* p, const char* end) {
        batch_.append(p, end);
        while (batch_.size() > 1 && batch_.size() >= batchSize_) {
            const size_t cut = LastCut();
            if (cut == std::string::npos) {
                ScanAgain();
                break;
            }
            batch_[cut] = ']';
            ++cuts_;
            const Batch parsed = ParseBatch(cut + 1);
            if (parsed == Batch::NotTaken)
                return nullptr;
            if (parsed == Batch::NotJson) {
                batch_[cut] = ',';
                --cuts_;
                ScanAgain();
                break;
            }
            if (cuts_ == 1)
                ReserveRecords(batch_.size() - cut);
            batch_.erase(1, cut);
        }
        return end;
    }

    // The place of the batch's last comma that follows a "}" (blanks between), or npos.
    size_t LastCut() const {
        for (size_t i = batch_.size(); i-- > 1;) {
            if (batch_[i] != ',')
                continue;
            size_t j = i;
            while (j-- > 1 && Blank(batch_[j])) {
            }
            if (j > 0 && batch_[j] == '}')
                return i;
        }
        return std::string::npos;
    }

    // What the batch holds after its "[" is scanned byte by byte, from the place between
    // elements where it began, until the scanner cuts a batch at a comma of its own.
    void ScanAgain() {
        again_.assign(batch_, 1);
        batch_.assign("[");
        treeDepth_ = 0;
        inString_ = false;
        escaped_ = false;
        skimming_ = false;
        scanAgain_ = true;
    }

    // Outside the tree list, a byte at a time into the rest of the text, watching for the
    // top-level key "tree" and the array after it.
    const char* ScanTop(const char* p, const char* end) {
        for (; p < end; ++p) {
            const char c = *p;
            if (inString_) {
                rest_ += c;
                if (escaped_)
                    escaped_ = false;
                else if (c == '\\')
                    escaped_ = true;
                else if (c == '"') {
                    inString_ = false;
                    if (depth_ == 1)
                        keyEnd_ = rest_.size();
                }
                continue;
            }
            if (afterColon_ && !Blank(c)) {
                afterColon_ = false;
                if (c == '[' && keyIsTree_) {
                    if (reader_)
                        return nullptr; // a second tree list: the reference reading decides
                    rest_ += '[';
                    reader_ = std::make_unique<TreeListReader>("tree");
                    inTree_ = true;
                    skimming_ = true;
                    batch_.assign("[");
                    return p + 1;
                }
            }
            rest_ += c;
            switch (c) {
            case '"':
                inString_ = true;
                if (depth_ == 1)
                    keyStart_ = rest_.size() - 1;
                break;
            case '{':
            case '[':
                ++depth_;
                break;
            case '}':
            case ']':
                if (depth_ == 0)
                    return nullptr;
                --depth_;
                break;
            case ':':
                if (depth_ == 1) {
                    afterColon_ = true;
                    keyIsTree_ = keyEnd_ > keyStart_ &&
                                 std::string_view(rest_).substr(keyStart_, keyEnd_ - keyStart_) ==
                                     "\"tree\"";
                }
                break;
            default:
                break;
            }
        }
        return p;
    }

    // Inside the tree list: runs of bytes go into the batch, which is parsed at a comma
    // between elements once it is large enough, and at the list's end.
    const char* ScanTree(const char* p, const char* end) {
        const char* run = p;
        while (p < end) {
            if (inString_) {
                if (escaped_) { // the byte after a backslash, perhaps in the next piece
                    escaped_ = false;
                    ++p;
                    continue;
                }
                while (p < end && *p != '"' && *p != '\\')
                    ++p;
                if (p == end)
                    break;
                if (*p == '\\')
                    escaped_ = true;
                else
                    inString_ = false;
                ++p;
                continue;
            }
            while (p < end && !kStops[static_cast<unsigned char>(*p)])
                ++p;
            if (p == end)
                break;
            switch (*p) {
            case '"':
                inString_ = true;
                break;
            case '{':
            case '[':
                ++treeDepth_;
                break;
            case '}':
            case ']':
                if (treeDepth_ == 0) {
                    if (*p == '}')
                        return nullptr;
                    batch_.append(run, p);
                    batch_ += ']';
                    if (ParseBatch(batch_.size()) != Batch::Taken)
                        return nullptr;
                    inTree_ = false;
                    rest_ += ']';
                    return p + 1;
                }
                --treeDepth_;
                break;
            case ',':
                if (treeDepth_ == 0 && batch_.size() + static_cast<size_t>(p - run) >= batchSize_) {
                    batch_.append(run, p);
                    batch_ += ']';
                    ++cuts_;
                    if (ParseBatch(batch_.size()) != Batch::Taken)
                        return nullptr;
                    if (cuts_ == 1)
                        ReserveRecords(static_cast<size_t>(end - p));
                    batch_.assign("[");
                    // Between two elements again: the rest is skimmed.
                    skimming_ = true;
                    return p + 1;
                }
                break;
            default: // a backslash outside a string: simdjson refuses it
                break;
            }
            ++p;
        }
        batch_.append(run, p);
        return p;
    }

    // Room for the records of the whole list, from the records of the first batch and the
    // share of the text read so far (`unread` bytes of the piece are not yet scanned), with a
    // tenth to spare; a list that needs more grows as it would without.
    void ReserveRecords(size_t unread) {
        const size_t read = consumed_ - unread;
        if (textSize_ <= read || read == 0)
            return;
        const double share = static_cast<double>(textSize_) / static_cast<double>(read) * 1.1;
        reader_->ReserveRecords(
            static_cast<size_t>(static_cast<double>(reader_->RecordBytes()) * share));
    }

    // The first `size` bytes of the batch as a JSON array ("[" to "]"), its elements into
    // node records: not JSON (nothing is taken), or not all nodes taken (the text goes to the
    // reference reading).
    enum class Batch { Taken, NotJson, NotTaken };
    Batch ParseBatch(size_t size) {
        batch_.reserve(std::max(batch_.size(), size + simdjson::SIMDJSON_PADDING));
        simdjson::dom::element list;
        if (parser_.parse(batch_.data(), size, false).get(list))
            return Batch::NotJson;
        simdjson::dom::array elements;
        if (list.get_array().get(elements))
            return Batch::NotJson;
        size_t count = 0;
        for (const simdjson::dom::element e : elements) {
            if (!ReadNode(e) ||
                reader_->Count() >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
                return Batch::NotTaken;
            reader_->AddWellFormed(node_);
            ++count;
        }
        // Every batch of a list cut in several holds at least one element, or the commas it
        // was cut at were not all between elements.
        return count > 0 || cuts_ == 0 ? Batch::Taken : Batch::NotTaken;
    }

    // A node as ReadNode reads it, when ReadNode would take it as it is.
    bool ReadNode(const simdjson::dom::element& e) {
        simdjson::dom::object fields;
        if (e.get_object().get(fields))
            return false;
        node_.level = 0;
        node_.kind = NodeKind::Script;
        node_.label.clear();
        node_.data = 0;
        constexpr int64_t kI32Min = std::numeric_limits<int32_t>::min();
        constexpr int64_t kI32Max = std::numeric_limits<int32_t>::max();
        // A later value of a key takes the place of an earlier one, as in the JSON value.
        for (const simdjson::dom::key_value_pair field : fields) {
            const std::string_view key = field.key;
            int64_t v = 0;
            if (key == "label") {
                std::string_view s;
                if (field.value.get_string().get(s) || std::any_of(s.begin(), s.end(), [](char c) {
                        return IsForbiddenControl(static_cast<unsigned char>(c));
                    }))
                    return false;
                node_.label.assign(s);
            } else if (key == "level") {
                if (field.value.get_int64().get(v) || v < kI32Min || v > kI32Max)
                    return false;
                node_.level = static_cast<int32_t>(v);
            } else if (key == "kind") {
                if (field.value.get_int64().get(v) || v < kI32Min || v > kI32Max)
                    return false;
                node_.kind = static_cast<NodeKind>(v);
            } else if (key == "data") {
                if (field.value.get_int64().get(v) || v < 0 ||
                    v > int64_t{std::numeric_limits<uint32_t>::max()})
                    return false;
                node_.data = static_cast<uint32_t>(v);
            } else {
                return false;
            }
        }
        return true;
    }

    // The text outside the tree list, parsed as the reference reading parses the whole; it
    // holds the key "tree" at the top level once when the scanner found the list, else not.
    bool ParseRest() {
        int trees = 0;
        const Json::parser_callback_t count = [&trees](int depth, Json::parse_event_t event,
                                                       Json& parsed) {
            if (event == Json::parse_event_t::key && depth == 1 && parsed == "tree")
                ++trees;
            return true;
        };
        try {
            root_ = Json::parse(rest_, count);
        } catch (const std::exception&) {
            return false;
        }
        return trees == (reader_ ? 1 : 0);
    }

    std::string rest_;
    std::string batch_;
    simdjson::dom::parser parser_;
    std::unique_ptr<TreeListReader> reader_;
    JsonNode node_;
    Json root_;
    size_t depth_ = 0;     // of the text outside the list
    size_t treeDepth_ = 0; // inside the list, 0 between its elements
    size_t keyStart_ = 0;  // the last string at the top level, in rest_
    size_t keyEnd_ = 0;
    size_t pieceSize_;
    size_t batchSize_;
    size_t cuts_ = 0;
    size_t textSize_ = 0; // of the whole text, when the stream tells
    size_t consumed_ = 0; // bytes read from the stream so far
    bool inString_ = false;
    bool escaped_ = false;
    bool inTree_ = false;
    bool skimming_ = false;  // in the list, the batch begun between two elements
    bool scanAgain_ = false; // again_ holds bytes to scan
    std::string again_;
    bool afterColon_ = false;
    bool keyIsTree_ = false;
};

void JsonToDocument(const Json& json, CKelvaneDoc& doc, PresentationTree& tree) {
    FillDocument(json, doc, tree, nullptr);
}

JsonDocumentStream::JsonDocumentStream() = default;
JsonDocumentStream::~JsonDocumentStream() = default;

void JsonDocumentStream::Parse(std::istream& in, JsonReading reading, QuickReadingSizes sizes) {
    build_.reset();
    quick_.reset();
    // The quick reading needs to read the text again when it leaves it to the reference
    // reading, so only a stream that can go back to its start is read the quick way.
    const std::istream::pos_type start =
        reading == JsonReading::Quick ? in.tellg() : std::istream::pos_type(-1);
    if (start != std::istream::pos_type(-1)) {
        auto quick = std::make_unique<QuickBuildReading>(sizes);
        if (quick->Read(in)) {
            quick_ = std::move(quick);
            return;
        }
        quick.reset();
        in.clear();
        if (!in.seekg(start))
            in.setstate(std::ios::badbit);
    }
    build_ = std::make_unique<StreamingBuild>();
    Json::sax_parse(in, build_.get());
}

bool JsonDocumentStream::ReadQuickly() const {
    return quick_ != nullptr;
}

void JsonDocumentStream::Fill(CKelvaneDoc& doc, PresentationTree& tree) {
    if (quick_)
        FillDocument(quick_->Root(), doc, tree, quick_->Tree());
    else if (build_)
        FillDocument(build_->Root(), doc, tree, build_->Tree());
    else
        throw JsonInputError("", "no JSON text was read");
}

void JsonStreamToDocument(std::istream& in, CKelvaneDoc& doc, PresentationTree& tree) {
    JsonDocumentStream stream;
    stream.Parse(in);
    stream.Fill(doc, tree);
}

Json DocumentToJson(const CKelvaneDoc& doc, const PresentationTree& tree,
                    const std::string& identifier) {
    Json j = Json::object();
    j["version"] = doc.FileVersion();
    j["identifier"] = ValidUtf8(identifier);
    const PlayerAttributes& p = doc.Player();
    j["player"] = Json{{"width", p.width}, {"height", p.height}, {"color", p.color}};
    j["base"] =
        Json{{"local", ValidUtf8(doc.LocalBase())}, {"remote", ValidUtf8(doc.RemoteBase())}};

    Json regions = Json::array();
    for (const CSmilRegion& r : doc.Regions().All()) {
        regions.push_back(Json{{"name", ValidUtf8(r.name)},
                               {"fit", ValidUtf8(r.fit)},
                               {"left", r.left},
                               {"top", r.top},
                               {"width", r.width},
                               {"height", r.height},
                               {"color", r.color},
                               {"zIndex", r.zIndex}});
    }
    j["regions"] = std::move(regions);

    Json nodes = Json::array();
    if (!tree.Empty()) {
        tree.ForEachInSubtree(tree.Root(), [&](NodeId id, uint32_t depth) {
            nodes.push_back(Json{{"level", depth},
                                 {"kind", static_cast<int32_t>(tree.Kind(id))},
                                 {"label", ValidUtf8(tree.Label(id))},
                                 {"data", tree.Data(id)}});
        });
    }
    j["tree"] = std::move(nodes);

    if (const SummaryInfo* s = doc.Summary()) {
        j["summary"] = Json{{"title", ValidUtf8(s->GetTitle())},
                            {"subject", ValidUtf8(s->GetSubject())},
                            {"author", ValidUtf8(s->GetAuthor())},
                            {"keywords", ValidUtf8(s->GetKeywords())},
                            {"comments", ValidUtf8(s->GetComments())},
                            {"template", ValidUtf8(s->GetTemplate())},
                            {"lastAuthor", ValidUtf8(s->GetLastAuthor())},
                            {"revision", ValidUtf8(s->GetRevision())},
                            {"appName", ValidUtf8(s->GetAppName())},
                            {"editTime", ValidUtf8(s->GetEditTimeText())},
                            {"lastPrinted", ValidUtf8(s->GetLastPrintedText())},
                            {"created", ValidUtf8(s->GetCreateTimeText())},
                            {"lastSaved", ValidUtf8(s->GetLastSaveTimeText())},
                            {"pageCount", ValidUtf8(s->GetPageCountText())},
                            {"wordCount", ValidUtf8(s->GetWordCountText())},
                            {"charCount", ValidUtf8(s->GetCharCountText())},
                            {"security", ValidUtf8(s->GetSecurityText())}};
    }
    return j;
}

namespace {

// The JSON text of a dump written as nlohmann's dump(2) writes it (two blanks a level, ": "
// after a key, the same escapes), into a fixed buffer that goes to the stream when full.
class JsonStreamWriter {
  public:
    explicit JsonStreamWriter(std::ostream& out) : out_(out) {}
    ~JsonStreamWriter() { Flush(); }
    JsonStreamWriter(const JsonStreamWriter&) = delete;
    JsonStreamWriter& operator=(const JsonStreamWriter&) = delete;

    // An object or array with at least one member; Close ends it.
    void OpenObject() { Open('{'); }
    void OpenArray() { Open('['); }
    void Close(char bracket) {
        --depth_;
        Raw("\n");
        Indent();
        Raw(std::string_view(&bracket, 1));
        first_ = false;
    }
    // The next member's key (in an object) or nothing (in an array).
    void Key(std::string_view key) {
        Separate();
        String(key);
        Raw(": ");
    }
    void Element() { Separate(); }
    void Empty(bool array) { Raw(array ? "[]" : "{}"); }

    void Number(uint64_t v) {
        char b[24];
        Raw(std::string_view(b, static_cast<size_t>(std::to_chars(b, b + sizeof b, v).ptr - b)));
    }
    void Signed(int64_t v) {
        char b[24];
        Raw(std::string_view(b, static_cast<size_t>(std::to_chars(b, b + sizeof b, v).ptr - b)));
    }
    // A text that is valid UTF-8: quotes, backslashes and control characters escaped.
    void String(std::string_view s) {
        Raw("\"");
        size_t run = 0;
        for (size_t i = NextToEscape(s, 0); i < s.size(); i = NextToEscape(s, i + 1)) {
            const auto c = static_cast<unsigned char>(s[i]);
            Raw(s.substr(run, i - run));
            run = i + 1;
            switch (c) {
            case '"':
                Raw("\\\"");
                break;
            case '\\':
                Raw("\\\\");
                break;
            case '\b':
                Raw("\\b");
                break;
            case '\f':
                Raw("\\f");
                break;
            case '\n':
                Raw("\\n");
                break;
            case '\r':
                Raw("\\r");
                break;
            case '\t':
                Raw("\\t");
                break;
            default: {
                static const char kHex[] = "0123456789abcdef";
                const char e[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                Raw(std::string_view(e, 6));
                break;
            }
            }
        }
        Raw(s.substr(run));
        Raw("\"");
    }
    // A text of the document, with U+FFFD for each byte that is not UTF-8.
    void Text(std::string_view s) {
        bool ascii = true;
        for (const char c : s)
            ascii &= static_cast<unsigned char>(c) < 0x80;
        if (ascii)
            String(s);
        else
            String(ValidUtf8(s));
    }

    // One node of the tree list, as Element(), OpenObject(), the keys "level", "kind",
    // "label" and "data" with their values and Close('}') write it, put straight into the
    // buffer when the label needs no escape: a dump is mostly these.
    void TreeNode(uint32_t level, int32_t kind, std::string_view label, uint64_t data) {
        const size_t indent = 2 * depth_;
        // The element's fixed parts, three numbers of at most 20 characters and the label.
        const size_t need = 6 * indent + 120 + label.size();
        if (indent + 2 > kBlanks.size() || need > sizeof buf_ || !PlainAscii(label)) {
            Element();
            OpenObject();
            Key("level");
            Number(level);
            Key("kind");
            Signed(kind);
            Key("label");
            Text(label);
            Key("data");
            Number(data);
            Close('}');
            return;
        }
        if (sizeof buf_ - used_ < need)
            Flush();
        char* p = buf_ + used_;
        auto put = [&p](std::string_view text) {
            // An empty label's view may have no data at all.
            if (!text.empty())
                std::memcpy(p, text.data(), text.size());
            p += text.size();
        };
        auto blanks = [&p](size_t n) {
            std::memcpy(p, kBlanks.data(), n);
            p += n;
        };
        put(first_ ? std::string_view("\n") : std::string_view(",\n"));
        first_ = false;
        blanks(indent);
        put("{\n");
        blanks(indent + 2);
        put("\"level\": ");
        p = std::to_chars(p, p + 20, level).ptr;
        put(",\n");
        blanks(indent + 2);
        put("\"kind\": ");
        p = std::to_chars(p, p + 20, kind).ptr;
        put(",\n");
        blanks(indent + 2);
        put("\"label\": \"");
        put(label);
        put("\",\n");
        blanks(indent + 2);
        put("\"data\": ");
        p = std::to_chars(p, p + 20, data).ptr;
        put("\n");
        blanks(indent);
        put("}");
        used_ = static_cast<size_t>(p - buf_);
    }

    void Raw(std::string_view s) {
        while (!s.empty()) {
            if (used_ == sizeof buf_)
                Flush();
            const size_t n = std::min(s.size(), sizeof buf_ - used_);
            std::memcpy(buf_ + used_, s.data(), n);
            used_ += n;
            s.remove_prefix(n);
        }
    }
    void Flush() {
        if (used_ > 0)
            out_.write(buf_, static_cast<std::streamsize>(used_));
        used_ = 0;
    }

  private:
#if defined(__SSE2__)
    // The bytes of v that a JSON string cannot hold as they are (a quote, a backslash or a
    // control character), each as 0xFF.
    static __m128i EscapedBytes(__m128i v) {
        const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'),
                      control = _mm_set1_epi8(0x1F);
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                            _mm_cmpeq_epi8(_mm_max_epu8(v, control), control));
    }
#endif
    static bool Escaped(unsigned char c) {
        return c < 0x20 || c == '"' || c == '\\';
    }

    // The first byte at or after `from` that a JSON string cannot hold as it is, or s.size().
    // Most texts hold none, so whole blocks of sixteen bytes are looked at together where the
    // processor can.
    static size_t NextToEscape(std::string_view s, size_t from) {
        size_t i = from;
#if defined(__SSE2__)
        for (; i + 16 <= s.size(); i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
            if (const int mask = _mm_movemask_epi8(EscapedBytes(v)))
                return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
#endif
        for (; i < s.size(); ++i)
            if (Escaped(static_cast<unsigned char>(s[i])))
                return i;
        return s.size();
    }

    // Whether s is ASCII and holds nothing a JSON string escapes.
    static bool PlainAscii(std::string_view s) {
        size_t i = 0;
#if defined(__SSE2__)
        for (; i + 16 <= s.size(); i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
            // The sign bit of each byte is set for a byte of 0x80 or more.
            if (_mm_movemask_epi8(_mm_or_si128(EscapedBytes(v), v)) != 0)
                return false;
        }
#endif
        for (; i < s.size(); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x80 || Escaped(c))
                return false;
        }
        return true;
    }

    void Open(char bracket) {
        Raw(std::string_view(&bracket, 1));
        ++depth_;
        first_ = true;
    }
    void Separate() {
        Raw(first_ ? "\n" : ",\n");
        first_ = false;
        Indent();
    }
    void Indent() {
        size_t n = 2 * depth_;
        while (n > 0) {
            const size_t k = std::min(n, kBlanks.size());
            Raw(kBlanks.substr(0, k));
            n -= k;
        }
    }

    static constexpr std::string_view kBlanks = "                                ";
    std::ostream& out_;
    char buf_[64 * 1024];
    size_t used_ = 0;
    size_t depth_ = 0;
    bool first_ = false;
};

} // namespace

bool WriteDocumentJson(std::ostream& out, const CKelvaneDoc& doc, const PresentationTree& tree,
                       const std::string& identifier) {
    {
        auto w = std::make_unique<JsonStreamWriter>(out);
        w->OpenObject();
        w->Key("version");
        w->Number(doc.FileVersion());
        w->Key("identifier");
        w->Text(identifier);

        const PlayerAttributes& p = doc.Player();
        w->Key("player");
        w->OpenObject();
        w->Key("width");
        w->Number(p.width);
        w->Key("height");
        w->Number(p.height);
        w->Key("color");
        w->Number(p.color);
        w->Close('}');

        w->Key("base");
        w->OpenObject();
        w->Key("local");
        w->Text(doc.LocalBase());
        w->Key("remote");
        w->Text(doc.RemoteBase());
        w->Close('}');

        w->Key("regions");
        const auto& regions = doc.Regions().All();
        if (regions.empty()) {
            w->Empty(true);
        } else {
            w->OpenArray();
            for (const CSmilRegion& r : regions) {
                w->Element();
                w->OpenObject();
                w->Key("name");
                w->Text(r.name);
                w->Key("fit");
                w->Text(r.fit);
                w->Key("left");
                w->Number(r.left);
                w->Key("top");
                w->Number(r.top);
                w->Key("width");
                w->Number(r.width);
                w->Key("height");
                w->Number(r.height);
                w->Key("color");
                w->Number(r.color);
                w->Key("zIndex");
                w->Signed(r.zIndex);
                w->Close('}');
            }
            w->Close(']');
        }

        w->Key("tree");
        if (tree.Empty()) {
            w->Empty(true);
        } else {
            w->OpenArray();
            tree.ForEachInSubtree(tree.Root(), [&](NodeId id, uint32_t depth) {
                w->TreeNode(depth, static_cast<int32_t>(tree.Kind(id)), tree.Label(id),
                            tree.Data(id));
            });
            w->Close(']');
        }

        if (const SummaryInfo* s = doc.Summary()) {
            w->Key("summary");
            w->OpenObject();
            const std::pair<const char*, std::string> fields[] = {
                {"title", s->GetTitle()},
                {"subject", s->GetSubject()},
                {"author", s->GetAuthor()},
                {"keywords", s->GetKeywords()},
                {"comments", s->GetComments()},
                {"template", s->GetTemplate()},
                {"lastAuthor", s->GetLastAuthor()},
                {"revision", s->GetRevision()},
                {"appName", s->GetAppName()},
                {"editTime", s->GetEditTimeText()},
                {"lastPrinted", s->GetLastPrintedText()},
                {"created", s->GetCreateTimeText()},
                {"lastSaved", s->GetLastSaveTimeText()},
                {"pageCount", s->GetPageCountText()},
                {"wordCount", s->GetWordCountText()},
                {"charCount", s->GetCharCountText()},
                {"security", s->GetSecurityText()},
            };
            for (const auto& [key, value] : fields) {
                w->Key(key);
                w->Text(value);
            }
            w->Close('}');
        }
        w->Close('}');
        w->Raw("\n");
    }
    out.flush();
    return static_cast<bool>(out);
}

// --- parsing ------------------------------------------------------------------------------

Json ParseJsonText(const std::string& text) {
    // Where the parser stands, so that a number it cannot hold is named by its key: one frame
    // per open object (its current key) or array (the elements it has so far).
    struct Frame {
        bool array = false;
        std::string key;
        size_t count = 0;
    };
    std::vector<Frame> open;
    auto here = [&open] {
        std::string path;
        for (const Frame& f : open)
            path = f.array ? Element(path, f.count) : Member(path, f.key);
        return path;
    };
    auto valueDone = [&open] {
        if (!open.empty() && open.back().array)
            ++open.back().count;
    };
    const Json::parser_callback_t track = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
            open.push_back(Frame{});
            break;
        case Json::parse_event_t::array_start:
            open.push_back(Frame{true, {}, 0});
            break;
        case Json::parse_event_t::key:
            open.back().key = parsed.get<std::string>();
            break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            open.pop_back();
            valueDone();
            break;
        case Json::parse_event_t::value:
            valueDone();
            break;
        }
        return true;
    };
    try {
        return Json::parse(text, track);
    } catch (const Json::out_of_range& e) {
        throw NumberOutOfRange(e, here());
    }
}

} // namespace kelvane::cli
