#include "fuzz_bodies.h"

#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "cli/json_io.h"
#include "fuzz_support.h"
#include "model/compound_file.h"
#include "model/recent_folder.h"
#include "props/summary_info.h"
#include "publish/local_publish.h"
#include "script/smil_reader.h"
#include "script/smil_writer.h"

namespace kelvane::fuzz {

namespace {
std::string TempPath(const char* name) {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/kelvane-fuzz-" + std::to_string(getpid()) + "-" + name;
}
} // namespace

// A whole .sms file, through the same open path as File Open. A document that loads is saved
// again, so whatever a file can hold also goes through the writer.
bool SmsFile(const uint8_t* data, size_t size) {
    static const std::string in = TempPath("in.sms");
    static const std::string out = TempPath("out.sms");
    FILE* f = std::fopen(in.c_str(), "wb");
    if (!f)
        return true;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    Session s;
    if (s.doc.OnOpenDocument(in)) {
        if (!s.doc.OnSaveDocument(out))
            return false;
        Session again;
        if (!again.doc.OnOpenDocument(out))
            return false;
        if (again.tree.NodeCount() != s.tree.NodeCount())
            return false;
    }
    std::remove(in.c_str());
    std::remove(out.c_str());
    return true;
}

// The document stream alone, as Serialize reads it from a file's "Contents" stream; what was
// read writes out again and reads back the same.
bool ContentsStream(const uint8_t* data, size_t size) {
    Session s;
    CompoundFileStorage storage;
    ArchiveReader ar(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        s.doc.Serialize(ar, storage);
    } catch (const ArchiveError&) {
        return true;
    }
    ArchiveWriter w;
    s.doc.Serialize(w, storage);
    Session again;
    ArchiveReader back(w.Bytes());
    try {
        again.doc.Serialize(back, storage);
    } catch (const ArchiveError&) {
        return false;
    }
    return again.tree.NodeCount() == s.tree.NodeCount() &&
           again.doc.Regions().All() == s.doc.Regions().All() &&
           again.doc.Player() == s.doc.Player();
}

// A property-set stream read as the summary information, every getter asked, written back.
bool PropertySet(const uint8_t* data, size_t size) {
    SummaryInfo info;
    PropStream in(std::string(reinterpret_cast<const char*>(data), size));
    info.ReadFrom(in);
    info.GetTitle();
    info.GetRevision();
    info.GetEditTimeText();
    info.GetCreateTimeText();
    info.GetLastSaveTimeText();
    info.GetPageCountText();
    info.GetSecurityText();
    info.IncrementRevision();
    PropStream out;
    info.WriteTo(out);
    return true;
}

namespace {
// What building from the text gives: the dump of the document, or the refusal's message.
std::string BuildOutcome(const std::string& text, cli::JsonReading reading,
                         cli::QuickReadingSizes sizes) {
    Session s;
    try {
        std::istringstream in(text);
        cli::JsonDocumentStream stream;
        stream.Parse(in, reading, sizes);
        stream.Fill(s.doc, s.tree);
    } catch (const cli::Json::parse_error& e) {
        return std::string("not JSON: ") + e.what();
    } catch (const cli::JsonInputError& e) {
        return std::string("refused: ") + e.what();
    }
    std::ostringstream out;
    cli::WriteDocumentJson(out, s.doc, s.tree, "Kelvane");
    return out.str();
}
} // namespace

// The JSON input of `kelvane-cli build`, and the dump of what it built.
bool BuildJson(const uint8_t* data, size_t size) {
    using cli::Json;
    {
        // The quick reading gives the reference reading's outcome, with the default pieces and
        // batches and with small ones that end anywhere (the clock pinned, so that both
        // documents have the same times).
        clock::SetNowForTesting(1000000000);
        const std::string text(reinterpret_cast<const char*>(data), size);
        const std::string reference = BuildOutcome(text, cli::JsonReading::Reference, {});
        const bool same =
            BuildOutcome(text, cli::JsonReading::Quick, {}) == reference &&
            BuildOutcome(text, cli::JsonReading::Quick, {1 + size % 7, 1 + size % 61}) == reference;
        clock::SetNowForTesting(std::nullopt);
        if (!same)
            return false;
    }
    Json json = Json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded())
        return true;
    Session s;
    try {
        cli::JsonToDocument(json, s.doc, s.tree);
    } catch (const cli::JsonInputError&) {
        return true;
    }
    // The streaming dump gives the bytes of the JSON value's own dump.
    std::ostringstream streamed;
    cli::WriteDocumentJson(streamed, s.doc, s.tree, "Kelvane");
    return streamed.str() ==
           cli::DocumentToJson(s.doc, s.tree, "Kelvane")
                   .dump(2, ' ', false, nlohmann::json::error_handler_t::replace) +
               "\n";
}

// The settings values of the remembering file chooser: what is read formats and reads back
// the same.
bool RecentFolder(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    RecentFolderValue v = ParseRecentFolder(text);
    RecentFolderValue again = ParseRecentFolder(FormatRecentFolder(v.filterIndex, v.folder));
    OfferedFileName(text);
    FolderOfPath(text);
    FileNameOfPath(text);
    return again.folder == v.folder && again.filterIndex == v.filterIndex;
}

namespace {
// Reads a script into a new document and publishes that as a quiet local script; false when
// the script is not read.
bool ImportAndPublish(std::string_view text, std::string& script) {
    PresentationTree tree;
    ImportedScript imported;
    if (!ReadSmilScript(text, tree, imported).ok)
        return false;
    Session s;
    ApplyImportedScript(s.doc, tree, imported);
    script =
        GenerateScript(s.tree, ScriptInputs::FromDocument(s.doc, 2, false), "t.smi", false).text;
    return true;
}
} // namespace

// A SMIL script read into a presentation, published, read and published again. What the
// writer writes always reads back; after one round, which may lose what a presentation cannot
// hold twice (times below 100 ms, tabs the parser turns into blanks, the children of an
// anchor without reference), reading and publishing gives the same bytes.
bool SmilImport(const uint8_t* data, size_t size) {
    std::string first, second, third;
    if (!ImportAndPublish(std::string_view(reinterpret_cast<const char*>(data), size), first))
        return true;
    if (!ImportAndPublish(ToTextMode(first), second) ||
        !ImportAndPublish(ToTextMode(second), third))
        return false;
    return second == third;
}

} // namespace kelvane::fuzz
