// Reading a document costs memory for what its streams hold, not for the file's length: a
// small document padded to 3 GB (a sparse file, made here) reads like the small one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/compound_file.h"
#include "model/document.h"
#include "model/tree_archive.h"
#include "model/tree_ops.h"
#include "model_test_support.h"

namespace kelvane {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;

constexpr off_t kPadded = off_t{3} << 30;

struct Child {
    int code = -1;
    long maxRssKiB = 0;
    std::string out;
};

// Runs kelvane-cli with args, standard output to a file, and reports its peak memory.
Child RunCli(const TempDir& dir, const std::vector<std::string>& args) {
    const std::string outFile = dir / "out.txt";
    std::vector<std::string> store = {KELVANE_CLI_PATH};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : store)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0)
            ::_exit(126);
        ::dup2(o, 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Child c;
    int status = 0;
    struct rusage usage {};
    EXPECT_EQ(::wait4(pid, &status, 0, &usage), pid);
    c.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    c.maxRssKiB = usage.ru_maxrss;
    c.out = ReadFileBytes(outFile);
    return c;
}

TEST(PaddedFile, ASmallDocumentPaddedTo3GBReadsLikeTheSmallOne) {
    TempDir dir;
    const std::string small = dir / "small.sms", padded = dir / "padded.sms";
    {
        CKelvaneDoc doc;
        PresentationTree& tree = doc.Tree();
        doc.OnNewDocument();
        for (int i = 0; i < 20; ++i)
            tree.AppendChild(GetBodyNode(tree), {NodeKind::Image, 5000, "main - pic.gif"});
        ASSERT_TRUE(doc.OnSaveDocument(small));
    }
    testing::WriteFileBytes(padded, ReadFileBytes(small));
    ASSERT_EQ(::truncate(padded.c_str(), kPadded), 0);
    struct stat st {};
    ASSERT_EQ(::stat(padded.c_str(), &st), 0);
    if (static_cast<off_t>(st.st_blocks) * 512 > (off_t{64} << 20))
        GTEST_SKIP() << "the temporary folder's file system keeps no sparse files";

    CompoundFileStorage a, b;
    std::string error;
    ASSERT_TRUE(a.LoadFromFile(small, error)) << error;
    ASSERT_TRUE(b.LoadFromFile(padded, error)) << error;
    ASSERT_NE(a.FindStream(kDocumentStreamName), nullptr);
    EXPECT_EQ(*a.FindStream(kDocumentStreamName), *b.FindStream(kDocumentStreamName));
    EXPECT_EQ(a.StreamNames(), b.StreamNames());

    const Child baseline = RunCli(dir, {"dump", small});
    const Child big = RunCli(dir, {"dump", padded});
    ASSERT_EQ(baseline.code, 0);
    ASSERT_EQ(big.code, 0);
    EXPECT_EQ(big.out, baseline.out);
    // Reading the whole file would take 3 GB; what the streams hold is a few kilobytes.
    EXPECT_LT(big.maxRssKiB, baseline.maxRssKiB + 32 * 1024)
        << "padded " << big.maxRssKiB << " KiB, small " << baseline.maxRssKiB << " KiB";
}

} // namespace
} // namespace kelvane
