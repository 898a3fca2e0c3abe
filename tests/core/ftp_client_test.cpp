#include "model_test_support.h"
#include "publish/ftp_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../support/ftp_server_process.h"

namespace fs = std::filesystem;
using kelvane::FtpErrorMessage;
using kelvane::FtpResult;
using kelvane::FtpUploadRequest;
using kelvane::UploadFile;
using kelvane::testing::FtpServerProcess;

namespace {

using kelvane::testing::ReadFileBytes;
using kelvane::testing::WriteFileBytes;
class FtpUploadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kelvane-ftp-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        root_ = dir_ / "root";
        fs::create_directories(root_ / "shows");
        local_ = dir_ / "~SS1234.tmp";
        // Line ends and a byte above 127 show that nothing is converted on the way.
        content_ = "<smil>\r\n\r\n<head>\r\n\xE2\x82\xAC</head>\r\n</smil>\r\n";
        WriteFileBytes(local_, content_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    FtpUploadRequest Request(const FtpServerProcess& server) const {
        FtpUploadRequest r;
        r.server = server.Address();
        r.directory = "shows";
        r.user = "ann";
        r.password = "s3cret";
        r.localFile = local_.string();
        r.remoteName = "demo.smi";
        r.connectTimeoutSeconds = 5;
        return r;
    }
    std::vector<std::string> Args(std::vector<std::string> extra = {}) const {
        std::vector<std::string> a = {"--root", root_.string(), "--user",
                                      "ann",    "--password",   "s3cret"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }

    fs::path dir_, root_, local_;
    std::string content_;
};

TEST_F(FtpUploadTest, UploadLandsByteForByteInTheDirectory) {
    FtpServerProcess server(Args());
    ASSERT_TRUE(server.Running());
    FtpResult r = UploadFile(Request(server));
    ASSERT_TRUE(r.ok) << r.errorText;
    EXPECT_EQ(ReadFileBytes(root_ / "shows" / "demo.smi"), content_);
    EXPECT_FALSE(fs::exists(root_ / "demo.smi"));
}

TEST_F(FtpUploadTest, EmptyDirectoryUploadsWhereTheLoginLands) {
    FtpServerProcess server(Args());
    ASSERT_TRUE(server.Running());
    FtpUploadRequest req = Request(server);
    req.directory.clear();
    FtpResult r = UploadFile(req);
    ASSERT_TRUE(r.ok) << r.errorText;
    EXPECT_EQ(ReadFileBytes(root_ / "demo.smi"), content_);
}

TEST_F(FtpUploadTest, FailuresGiveAnFtpErrorWithText) {
    FtpServerProcess server(Args());
    FtpServerProcess readonly(Args({"--readonly"}));
    ASSERT_TRUE(server.Running());
    ASSERT_TRUE(readonly.Running());

    struct Case {
        const char* name;
        std::function<void(FtpUploadRequest&)> change;
    } cases[] = {
        {"wrong password", [](FtpUploadRequest& r) { r.password = "wrong"; }},
        {"unknown directory", [](FtpUploadRequest& r) { r.directory = "no/such/dir"; }},
        {"unreachable server", [](FtpUploadRequest& r) { r.server = "127.0.0.1:1"; }},
        {"refused upload", [&](FtpUploadRequest& r) { r.server = readonly.Address(); }},
        {"missing local file",
         [&](FtpUploadRequest& r) { r.localFile = (dir_ / "gone").string(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpUploadRequest req = Request(server);
        c.change(req);
        FtpResult r = UploadFile(req);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.errorText.empty());
        std::string msg = FtpErrorMessage(r);
        EXPECT_EQ(msg.rfind("FTP Error:\n", 0), 0u);
        EXPECT_GT(msg.size(), std::string("FTP Error:\n").size());
        EXPECT_NE(msg.find_last_not_of(" \t\r\n"), std::string::npos);
        EXPECT_EQ(msg.find("s3cret"), std::string::npos) << "the password must never show";
    }
    EXPECT_FALSE(fs::exists(root_ / "shows" / "demo.smi"));
}

TEST_F(FtpUploadTest, ServerClosingMidUploadIsAnError) {
    content_.assign(4 << 20, 'x');
    WriteFileBytes(local_, content_);
    FtpServerProcess server(Args({"--mode", "close-mid-upload"}));
    ASSERT_TRUE(server.Running());
    FtpResult r = UploadFile(Request(server));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.errorText.empty());
}

TEST_F(FtpUploadTest, SilentServerTimesOut) {
    FtpServerProcess server({"--mode", "silent"});
    ASSERT_TRUE(server.Running());
    FtpUploadRequest req = Request(server);
    req.connectTimeoutSeconds = 2;
    FtpResult r = UploadFile(req);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.cancelled);
    EXPECT_FALSE(r.errorText.empty());
}

TEST_F(FtpUploadTest, CancelAbandonsTheTransfer) {
    FtpServerProcess server({"--mode", "silent"});
    ASSERT_TRUE(server.Running());
    std::atomic<bool> cancel{true};
    FtpResult r = UploadFile(Request(server), &cancel);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
}

TEST_F(FtpUploadTest, LineBreaksAndNulsAreRefusedBeforeConnecting) {
    // No server runs: a refusal must come before any connection attempt.
    const std::string bad[] = {"a\r\nDELE x", std::string("a\0b", 3), "a\nb"};
    for (int field = 0; field < 4; ++field) {
        for (const std::string& value : bad) {
            FtpUploadRequest req;
            req.server = "127.0.0.1:1";
            req.directory = "d";
            req.user = "u";
            req.password = "p";
            req.localFile = local_.string();
            req.remoteName = "demo.smi";
            std::string* target[] = {&req.server, &req.directory, &req.user, &req.password};
            *target[field] = value;
            FtpResult r = UploadFile(req);
            EXPECT_FALSE(r.ok);
            EXPECT_NE(r.errorText.find("line break or a NUL"), std::string::npos) << r.errorText;
        }
    }
}

TEST(FtpServerField, ParsesHostPortAndScheme) {
    struct Case {
        const char* field;
        bool ok;
        const char* host;
        int port;
        bool tls;
    } cases[] = {
        {"media.example.com", true, "media.example.com", 21, false},
        {"127.0.0.1:2121", true, "127.0.0.1", 2121, false},
        {"ftp://host:21/", true, "host", 21, false},
        {"ftps://host", true, "host", 21, true},
        {"FTPS://host:990", true, "host", 990, true},
        {"[::1]:2121", true, "[::1]", 2121, false},
        {"", false, "", 0, false},
        {"host:0", false, "", 0, false},
        {"host:70000", false, "", 0, false},
        {"host:abc", false, "", 0, false},
        {"host/dir", false, "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        kelvane::FtpServerAddress a;
        std::string err;
        ASSERT_EQ(kelvane::ParseFtpServer(c.field, a, err), c.ok) << err;
        if (!c.ok) {
            EXPECT_FALSE(err.empty());
            continue;
        }
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(a.tls, c.tls);
    }
}

TEST(FtpServerField, CredentialsInTheServerAreRefusedWithoutRepeatingThem) {
    for (const char* field : {"ftp://ann:s3cret@media.example.com", "ann:s3cret@media.example.com",
                              "ftps://ann:s3cret@host:990", "ftp://s3cret@host", "s3cret@host"}) {
        SCOPED_TRACE(field);
        EXPECT_TRUE(kelvane::ServerFieldHoldsCredentials(field));
        kelvane::FtpServerAddress a;
        std::string err;
        EXPECT_FALSE(kelvane::ParseFtpServer(field, a, err));
        EXPECT_EQ(err, kelvane::CredentialsInServerFieldText());
        EXPECT_EQ(err.find("s3cret"), std::string::npos);
    }
    EXPECT_FALSE(kelvane::ServerFieldHoldsCredentials("ftps://host:990"));
}

TEST_F(FtpUploadTest, CredentialsInTheServerAreNeverSent) {
    FtpServerProcess server(Args());
    ASSERT_TRUE(server.Running());
    FtpUploadRequest req = Request(server);
    req.server = "ftp://ann:s3cret@" + server.Address();
    FtpResult r = UploadFile(req);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errorText, kelvane::CredentialsInServerFieldText());
    EXPECT_FALSE(fs::exists(root_ / "shows" / "demo.smi"));
}

// The server's answer to SIZE after the upload: a server that keeps part of the file and
// still reports success fails the upload; one without SIZE is taken at its word.
TEST_F(FtpUploadTest, SizeOnTheServerIsComparedWithTheBytesSent) {
    struct Case {
        const char* mode;
        bool ok;
    } cases[] = {{"normal", true}, {"truncate-upload", false}, {"no-size", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        FtpServerProcess server(Args({"--mode", c.mode}));
        ASSERT_TRUE(server.Running());
        FtpResult r = UploadFile(Request(server));
        EXPECT_EQ(r.ok, c.ok) << r.errorText;
        if (c.ok)
            continue;
        const std::string held = std::to_string(content_.size() / 2);
        const std::string sent = std::to_string(content_.size());
        EXPECT_EQ(FtpErrorMessage(r), "FTP Error:\nThe server holds " + held +
                                          " bytes of \"demo.smi\" after the upload, not the " +
                                          sent + " bytes sent.");
        EXPECT_EQ(ReadFileBytes(root_ / "shows" / "demo.smi").size(), content_.size() / 2);
    }
}

class FtpTlsTest : public FtpUploadTest {
  protected:
    void SetUp() override {
        FtpUploadTest::SetUp();
        cert_ = dir_ / "cert.pem";
        key_ = dir_ / "key.pem";
        std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                          " -addext subjectAltName=IP:127.0.0.1 -keyout " +
                          key_.string() + " -out " + cert_.string() + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void TearDown() override {
        unsetenv("KELVANE_FTP_CA_FILE");
        FtpUploadTest::TearDown();
    }
    fs::path cert_, key_;
};

TEST_F(FtpTlsTest, UploadsOverExplicitTlsWithATrustedCertificate) {
    FtpServerProcess server(Args({"--tls", cert_.string(), key_.string()}));
    ASSERT_TRUE(server.Running());
    setenv("KELVANE_FTP_CA_FILE", cert_.c_str(), 1);
    FtpUploadRequest req = Request(server);
    req.server = "ftps://" + server.Address();
    FtpResult r = UploadFile(req);
    ASSERT_TRUE(r.ok) << r.errorText;
    EXPECT_EQ(ReadFileBytes(root_ / "shows" / "demo.smi"), content_);
}

TEST_F(FtpTlsTest, UntrustedCertificateFailsAndNeverFallsBackToPlainFtp) {
    FtpServerProcess server(Args({"--tls", cert_.string(), key_.string()}));
    ASSERT_TRUE(server.Running());
    FtpUploadRequest req = Request(server);
    req.server = "ftps://" + server.Address();
    FtpResult r = UploadFile(req);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.errorText.empty());
    EXPECT_FALSE(fs::exists(root_ / "shows" / "demo.smi"));
}

} // namespace
