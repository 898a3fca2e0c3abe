#pragma once
// Helpers shared by the model and document tests: a hand encoder for document-stream bytes
// (independent of the archive writer), a temporary folder, recording message sinks and a
// compact text form of a tree's shape.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "model/compound_file.h"
#include "model/document.h"
#include "model/presentation_tree.h"

namespace kelvane::testing {

// Little-endian bytes written by hand, the way the document stream lays them out.
class Bytes {
  public:
    Bytes& u8(uint8_t v) {
        s_.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    // A short text: one length byte, then the bytes.
    Bytes& str(const std::string& t) {
        EXPECT_LT(t.size(), 255u);
        u8(static_cast<uint8_t>(t.size()));
        s_ += t;
        return *this;
    }
    Bytes& raw(const std::string& t) {
        s_ += t;
        return *this;
    }
    Bytes& record(int32_t level, int32_t kind, const std::string& location,
                  const std::string& region = "", int32_t duration = -1, int32_t begin = -1,
                  int32_t end = -1) {
        return i32(level).i32(kind).str(location).str(region).i32(duration).i32(begin).i32(end);
    }
    // The four records of a new presentation.
    Bytes& initialRecords() {
        return record(0, 0, "Script")
            .record(1, 1, "Header")
            .record(2, 3, "Root Layout")
            .record(1, 2, "Body");
    }
    const std::string& str() const { return s_; }
    size_t size() const { return s_.size(); }

  private:
    std::string s_;
};

class TempDir {
  public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kelvane-doc-XXXXXX").string();
        char* p = ::mkdtemp(tmpl.data());
        EXPECT_NE(p, nullptr);
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        // Give back write permission first, in case a test took it away.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            names.push_back(e.path().filename().string());
        return names;
    }

  private:
    std::filesystem::path path_;
};

inline std::string ReadFileBytes(const std::string& path) {
    // Through the stream buffer in one go: a character at a time takes seconds for the
    // larger files of the tests in a sanitizer build.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in)
        bytes << in.rdbuf();
    return std::move(bytes).str();
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class RecordingMessages : public DocumentMessages {
  public:
    void Warning(const std::string& text) override { warnings.push_back(text); }
    void LoadFailed(const std::string& path, const std::string& reason) override {
        loadFailures.push_back(path + ": " + reason);
    }
    void SaveFailed(const std::string& path, const std::string& reason) override {
        saveFailures.push_back(path + ": " + reason);
    }
    std::vector<std::string> warnings, loadFailures, saveFailures;
};

// "depth:kind" for every node in pre-order, separated by spaces, e.g. "0:0 1:1 2:3 1:2".
inline std::string Shape(const PresentationTree& tree) {
    std::string s;
    if (tree.Empty())
        return s;
    tree.ForEachInSubtree(tree.Root(), [&](NodeId n, uint32_t depth) {
        if (!s.empty())
            s += ' ';
        s += std::to_string(depth) + ":" + std::to_string(static_cast<int>(tree.Kind(n)));
    });
    return s;
}

inline constexpr const char* kInitialShape = "0:0 1:1 2:3 1:2";

// The document stream as a save would write it (tree, player, bases, regions), with the
// path, title, modified flag and summary texts: everything a failed open must leave alone and
// an undo must put back.
inline std::string DocumentState(CKelvaneDoc& doc) {
    ArchiveWriter w;
    CompoundFileStorage storage;
    doc.Serialize(w, storage);
    const SummaryTexts t = doc.GetSummaryTexts();
    std::string s(w.Bytes());
    for (const std::string* part : {&doc.GetPathName(), &doc.GetTitle(), &t.title, &t.subject,
                                    &t.author, &t.keywords, &t.comments, &t.templ}) {
        s += '\0';
        s += *part;
    }
    s += doc.IsModified() ? "\0modified" : "\0clean";
    return s;
}

} // namespace kelvane::testing
