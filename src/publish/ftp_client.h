#pragma once
#include <atomic>
#include <string>
#include <string_view>

namespace kelvane {

// Where the "FTP Server" field points: "host", "host:port", "ftp://host[:port]" for plain
// FTP, or "ftps://host[:port]" for FTP over explicit TLS (AUTH TLS).
struct FtpServerAddress {
    std::string host;
    int port = 21;
    bool tls = false;
};

// Parses the field as typed. Returns false with a message for a field that names no host, a
// port that is not a number from 1 to 65535, or a field that holds a user name or password
// ("ftp://user:password@host"): such a field is never stored, sent or repeated in a message.
bool ParseFtpServer(std::string_view field, FtpServerAddress& out, std::string& error);

// True when the field holds credentials before its host ("user@host", "user:pw@host").
bool ServerFieldHoldsCredentials(std::string_view field);
// The message for such a field; it repeats nothing of the field.
std::string CredentialsInServerFieldText();

struct FtpUploadRequest {
    std::string server;    // the field as typed
    std::string directory; // changed to exactly as typed when not empty
    std::string user;
    std::string password;   // used for this upload only; never logged or stored
    std::string localFile;  // the file to upload
    std::string remoteName; // the name it gets in the server's current directory
    long connectTimeoutSeconds = 30;
};

struct FtpResult {
    bool ok = false;
    bool cancelled = false;
    // The error's text without "FTP Error:\n", trailing white space removed; empty on success.
    std::string errorText;
};

// The user-facing message for a failed upload: "FTP Error:\n" and the text, or the text
// for an unknown error.
std::string FtpErrorMessage(const FtpResult& result);

// Uploads one file over FTP with libcurl (a library of its own, kelvane_ftp, so that only the
// programs that upload load libcurl): log in on the server's port in active mode, change
// to the directory as typed, store the file in binary mode. When the server answers SIZE for
// the stored file, a size other than the bytes sent fails the upload (a server that keeps
// part of the file and still reports success). A server, directory, user name or
// password holding a line break or a NUL is refused before connecting, since it would let
// the typed text add FTP commands. Certificates of an ftps:// server are verified against the
// system's trust store, or the file named by KELVANE_FTP_CA_FILE when that is set.
// `cancel` may be set from another thread to abandon the transfer.
FtpResult UploadFile(const FtpUploadRequest& request, const std::atomic<bool>* cancel = nullptr);

} // namespace kelvane
