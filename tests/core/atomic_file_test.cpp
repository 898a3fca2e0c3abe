// The one writer of documents, scripts and metafiles: links followed, targets that are not
// regular files refused, the final permission bits before the first byte, and a write cut
// short by the file-size limit reported with the old file kept.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "model/compound_file.h"
#include "model/document.h"
#include "model/tree_archive.h"
#include "model/tree_ops.h"
#include "model_test_support.h"
#include "publish/local_publish.h"
#include "script/metafile.h"
#include "script/text_file.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::RecordingMessages;
using testing::TempDir;
using testing::WriteFileBytes;

// A presentation with a few clips, as the editor holds it.
struct Presentation {
    RecordingMessages messages;
    CKelvaneDoc doc;
    PresentationTree& tree = doc.Tree();
    Presentation() {
        doc.SetMessages(&messages);
        doc.OnNewDocument();
        for (int i = 0; i < 200; ++i)
            tree.AppendChild(GetBodyNode(tree),
                             {NodeKind::Image, 5000, "main - /media/picture" + std::to_string(i)});
    }
};

// Each writer of the program, writing to path; error receives its message.
struct Writer {
    const char* name;
    std::function<bool(const std::string& path, std::string& error)> write;
};

const std::vector<Writer>& Writers() {
    static const std::vector<Writer> writers = {
        {"document",
         [](const std::string& path, std::string& error) {
             Presentation p;
             const bool ok = p.doc.OnSaveDocument(path);
             if (!p.messages.saveFailures.empty())
                 error = p.messages.saveFailures.back();
             return ok;
         }},
        {"script",
         [](const std::string& path, std::string& error) {
             Presentation p;
             const ScriptInputs inputs = ScriptInputs::FromDocument(p.doc, 3, true);
             return WriteScriptFile(path, GenerateScript(p.tree, inputs, path, false).text, error);
         }},
        {"metafile",
         [](const std::string& path, std::string& error) {
             return WriteMetafile(path, "/home/ann/show.sms", "/home/ann/show.smi", false, error);
         }},
    };
    return writers;
}

std::vector<std::string> SortedEntries(const TempDir& dir) {
    std::vector<std::string> e = dir.Entries();
    std::sort(e.begin(), e.end());
    return e;
}

TEST(AtomicFile, EveryWriterRefusesTargetsThatAreNotRegularFiles) {
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        TempDir dir;
        ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
        fs::create_symlink(dir / "fifo", dir / "to-fifo");
        fs::create_symlink("/dev/null", dir / "to-device");
        fs::create_directory(dir / "folder");
        for (const char* target : {"fifo", "to-fifo", "to-device", "folder"}) {
            SCOPED_TRACE(target);
            std::string error;
            EXPECT_FALSE(w.write(dir / target, error));
            EXPECT_NE(error.find(std::string(target) == "folder" ? "names a folder, not a file"
                                                                 : "does not name a regular file"),
                      std::string::npos)
                << error;
        }
        EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
        EXPECT_TRUE(fs::is_symlink(dir / "to-fifo"));
        EXPECT_TRUE(fs::is_symlink(dir / "to-device"));
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
        EXPECT_EQ(SortedEntries(dir),
                  (std::vector<std::string>{"fifo", "folder", "to-device", "to-fifo"}));
    }
}

TEST(AtomicFile, EveryWriterFollowsSymbolicLinks) {
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        TempDir dir;
        fs::create_directory(dir / "real");
        WriteFileBytes(dir / "real/old", "old bytes");
        fs::create_symlink("real/old", dir / "link");        // relative, to an existing file
        fs::create_symlink(dir / "real/new", dir / "fresh"); // to a file not yet there
        fs::create_symlink("link", dir / "chain");           // a link to a link
        std::string error;
        ASSERT_TRUE(w.write(dir / "link", error)) << error;
        ASSERT_TRUE(w.write(dir / "fresh", error)) << error;
        ASSERT_TRUE(w.write(dir / "chain", error)) << error;
        for (const char* link : {"link", "fresh", "chain"})
            EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
        EXPECT_NE(ReadFileBytes(dir / "real/old"), "old bytes");
        EXPECT_EQ(ReadFileBytes(dir / "real/new").size(), ReadFileBytes(dir / "real/old").size());
        EXPECT_EQ(SortedEntries(dir), (std::vector<std::string>{"chain", "fresh", "link", "real"}));
        std::vector<std::string> inside;
        for (const auto& e : fs::directory_iterator(dir / "real"))
            inside.push_back(e.path().filename().string());
        std::sort(inside.begin(), inside.end());
        EXPECT_EQ(inside, (std::vector<std::string>{"new", "old"}));
    }
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

TEST(AtomicFile, TheTemporaryFileHasTheFinalModeBeforeTheFirstByte) {
    TempDir dir;
    const std::string path = dir / "private.sms";
    WriteFileBytes(path, "secret");
    const mode_t oldMask = ::umask(022);
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0666}, mode_t{0400}}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        AtomicFile file;
        std::string error;
        ASSERT_TRUE(file.Open(path, error)) << error;
        struct stat st {};
        ASSERT_EQ(::fstat(file.Descriptor(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(st.st_size, 0);
        ASSERT_TRUE(file.Write("new", error)) << error;
        ASSERT_TRUE(file.Commit(error)) << error;
        EXPECT_EQ(ModeOf(path), mode);
        EXPECT_EQ(ReadFileBytes(path), "new");
    }
    // A new file: what the umask leaves of 0666.
    ::umask(077);
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(dir / "new.sms", "x", error)) << error;
    ::umask(oldMask);
    EXPECT_EQ(ModeOf(dir / "new.sms"), mode_t{0600});
    EXPECT_EQ(SortedEntries(dir), (std::vector<std::string>{"new.sms", "private.sms"}));
}

TEST(AtomicFile, AnAbandonedWriteLeavesNothingBehind) {
    TempDir dir;
    WriteFileBytes(dir / "show.sms", "old");
    {
        AtomicFile file;
        std::string error;
        ASSERT_TRUE(file.Open(dir / "show.sms", error)) << error;
        ASSERT_TRUE(file.Write("half", error));
        EXPECT_EQ(SortedEntries(dir).size(), 2u);
    }
    EXPECT_EQ(SortedEntries(dir), std::vector<std::string>{"show.sms"});
    EXPECT_EQ(ReadFileBytes(dir / "show.sms"), "old");
}

// Runs fn with the file-size limit at `bytes` and SIGXFSZ ignored, as the programs run.
template <typename F> void WithFileSizeLimit(rlim_t bytes, F&& fn) {
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = bytes;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    fn();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
}

TEST(AtomicFile, AWriteBeyondTheFileSizeLimitIsReportedAndKeepsTheOldFile) {
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        TempDir dir;
        const std::string path = dir / "target";
        const std::string old(50, 'o');
        WriteFileBytes(path, old);
        std::string error;
        bool ok = true;
        WithFileSizeLimit(64, [&] { ok = w.write(path, error); });
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
        EXPECT_EQ(ReadFileBytes(path), old);
        EXPECT_EQ(SortedEntries(dir), std::vector<std::string>{"target"});
    }
}

// A large document's records go into the file on a thread of their own; a failure there, well
// after the first pieces, is reported as the save's failure and keeps the old file.
TEST(AtomicFile, ASaveFailingWhileItsRecordsAreStillBeingWrittenKeepsTheOldFile) {
    RecordingMessages messages;
    CKelvaneDoc doc;
    doc.SetMessages(&messages);
    doc.OnNewDocument();
    for (int i = 0; i < 60000; ++i)
        doc.Tree().AppendChild(
            GetBodyNode(doc.Tree()),
            {NodeKind::Image, 5000, "main - /media/pictures/" + std::to_string(i)});
    TempDir dir;
    const std::string path = dir / "show.sms";
    WriteFileBytes(path, "old");
    bool ok = true;
    WithFileSizeLimit(1 << 20, [&] { ok = doc.OnSaveDocument(path); });
    EXPECT_FALSE(ok);
    ASSERT_EQ(messages.saveFailures.size(), 1u);
    EXPECT_NE(messages.saveFailures[0].find(std::strerror(EFBIG)), std::string::npos)
        << messages.saveFailures[0];
    EXPECT_EQ(ReadFileBytes(path), "old");
    EXPECT_EQ(SortedEntries(dir), std::vector<std::string>{"show.sms"});

    // Without the limit the same save goes through and opens as it was.
    ASSERT_TRUE(doc.OnSaveDocument(path));
    CKelvaneDoc back;
    back.SetMessages(&messages);
    ASSERT_TRUE(back.OnOpenDocument(path));
    EXPECT_EQ(back.Tree().NodeCount(), doc.Tree().NodeCount());
}

// Bytes that differ from one place to the next, so that a piece out of place shows.
std::string PatternBytes(size_t n) {
    // A run of 65,521 bytes (a prime, so that no piece boundary falls at the same place of
    // it twice), each run shifted by one.
    std::string run(65521, '\0');
    for (size_t i = 0; i < run.size(); ++i)
        run[i] = static_cast<char>(i * 131 % 251);
    std::string bytes;
    bytes.reserve(n + run.size());
    for (size_t k = 0; bytes.size() < n; ++k)
        bytes.append(run, k % run.size()).append(run, 0, k % run.size());
    bytes.resize(n);
    return bytes;
}

// Large files start their writeback while they are written; what arrives at the disk is
// still every byte in its place, through the writer's own writes and through libgsf's writes
// on a descriptor of its own.
TEST(AtomicFile, AFileOfSeveralWritebackStepsIsWrittenWhole) {
    constexpr size_t kStep = static_cast<size_t>(AtomicFile::kWritebackStep);
    for (const size_t size : {kStep, 2 * kStep + 5}) {
        SCOPED_TRACE(::testing::Message() << size << " bytes");
        TempDir dir;
        const std::string path = dir / "big.bin";
        const std::string bytes = PatternBytes(size);
        AtomicFile file;
        std::string error;
        ASSERT_TRUE(file.Open(path, error)) << error;
        for (size_t at = 0; at < size; at += (1 << 20) + 3)
            ASSERT_TRUE(file.Write(std::string_view(bytes).substr(at, (1 << 20) + 3), error))
                << error;
        ASSERT_TRUE(file.Commit(error)) << error;
        ASSERT_TRUE(ReadFileBytes(path) == bytes);
    }

    TempDir dir;
    const std::string path = dir / "big.sms";
    const std::string stream = PatternBytes(2 * kStep + 7);
    CompoundFileWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(path, error)) << error;
    ASSERT_TRUE(writer.BeginStream("Contents"));
    for (size_t at = 0; at < stream.size(); at += 65536)
        ASSERT_TRUE(writer.AppendToStream(std::string_view(stream).substr(at, 65536)));
    ASSERT_TRUE(writer.EndStream());
    ASSERT_TRUE(writer.Finish(error)) << error;
    CompoundFileStorage storage;
    ASSERT_TRUE(storage.LoadFromFile(path, error)) << error;
    const std::string* read = storage.FindStream("Contents");
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(*read == stream);
    EXPECT_EQ(SortedEntries(dir), std::vector<std::string>{"big.sms"});
}

// A text of a few MiB with line ends everywhere, at the ends of pieces too.
std::string LongText() {
    std::string text;
    for (size_t i = 0; text.size() < (size_t{3} << 20); ++i)
        text +=
            std::string(i % 300, static_cast<char>('a' + i % 26)) + (i % 7 == 0 ? "\n\n" : "\n");
    return text;
}

std::string WithCrLf(std::string_view lf) {
    std::string out;
    for (char c : lf) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

TEST(TextFileStream, ALongTextWrittenInPiecesIsTheWholeTextAsATextFile) {
    const std::string text = LongText();
    const std::string expected = WithCrLf(text);
    // Pieces with LF line ends, pieces already in text mode, and the two taking turns.
    enum class Mode { Lf, TextMode, Both };
    for (const Mode mode : {Mode::Lf, Mode::TextMode, Mode::Both}) {
        for (const size_t piece :
             {size_t{1000}, size_t{65536}, size_t{262144}, size_t{1} << 20, text.size()}) {
            SCOPED_TRACE(::testing::Message()
                         << "pieces of " << piece << ", mode " << static_cast<int>(mode));
            TempDir dir;
            const std::string path = dir / "show.smi";
            TextFileStream file;
            std::string error;
            ASSERT_TRUE(file.Open(path, error)) << error;
            for (size_t at = 0; at < text.size(); at += piece) {
                const std::string_view lf = std::string_view(text).substr(at, piece);
                if (mode == Mode::Lf || (mode == Mode::Both && (at / piece) % 2 == 0))
                    file.Write(lf);
                else
                    file.WriteTextMode(WithCrLf(lf));
            }
            ASSERT_TRUE(file.Commit(error)) << error;
            ASSERT_TRUE(ReadFileBytes(path) == expected);
            EXPECT_EQ(SortedEntries(dir), std::vector<std::string>{"show.smi"});
        }
    }
}

TEST(TextFileStream, AFailureWhileTheRestIsStillBeingWrittenIsReported) {
    // The limit falls well after the first pieces, when the stream's own thread writes.
    const std::string text = LongText();
    for (const bool commit : {true, false}) {
        for (const bool textMode : {false, true}) {
            SCOPED_TRACE(::testing::Message() << (commit ? "committed" : "dropped")
                                              << (textMode ? ", in text mode" : ""));
            TempDir dir;
            const std::string path = dir / "show.smi";
            WriteFileBytes(path, "old");
            bool ok = true;
            std::string error;
            WithFileSizeLimit(1 << 20, [&] {
                TextFileStream file;
                ASSERT_TRUE(file.Open(path, error)) << error;
                for (size_t at = 0; at < text.size(); at += 65536) {
                    const std::string_view lf = std::string_view(text).substr(at, 65536);
                    if (textMode)
                        file.WriteTextMode(WithCrLf(lf));
                    else
                        file.Write(lf);
                }
                if (commit)
                    ok = file.Commit(error);
            });
            if (commit) {
                EXPECT_FALSE(ok);
                EXPECT_EQ(error.rfind("Cannot write the file \"" + path + "\": ", 0), 0u) << error;
                EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
            }
            EXPECT_EQ(ReadFileBytes(path), "old");
            EXPECT_EQ(SortedEntries(dir), std::vector<std::string>{"show.smi"});
        }
    }
}

} // namespace
} // namespace kelvane
