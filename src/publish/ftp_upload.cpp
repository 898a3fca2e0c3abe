// The upload itself, over libcurl. It is a part of its own, so that a program that only
// parses server fields and words FTP errors does not load libcurl and what it needs.
#include "publish/ftp_client.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

namespace kelvane {

namespace {

bool HoldsLineBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string TrimRight(std::string s) {
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

void GlobalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

int ProgressCallback(void* clientp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* cancel = static_cast<const std::atomic<bool>*>(clientp);
    return cancel && cancel->load() ? 1 : 0;
}

// Keeps the last reply line of the server.
size_t ReplyCallback(char* data, size_t size, size_t n, void* userdata) {
    auto* last = static_cast<std::string*>(userdata);
    size_t len = size * n;
    if (len >= 4 && data[0] >= '1' && data[0] <= '5')
        last->assign(data, len);
    return len;
}

// The size in a "213 <size>" reply to SIZE; nothing for any other reply.
std::optional<curl_off_t> SizeReply(const std::string& reply) {
    if (reply.rfind("213 ", 0) != 0)
        return std::nullopt;
    curl_off_t size = 0;
    size_t i = 4;
    for (; i < reply.size() && reply[i] >= '0' && reply[i] <= '9'; ++i) {
        if (size > (std::numeric_limits<curl_off_t>::max() - 9) / 10)
            return std::nullopt;
        size = size * 10 + (reply[i] - '0');
    }
    if (i == 4 || (i < reply.size() && reply[i] != '\r' && reply[i] != '\n' && reply[i] != ' '))
        return std::nullopt;
    return size;
}

} // namespace

FtpResult UploadFile(const FtpUploadRequest& req, const std::atomic<bool>* cancel) {
    FtpResult r;
    struct Field {
        const std::string& value;
        const char* name;
    } fields[] = {{req.server, "server"},
                  {req.directory, "directory"},
                  {req.user, "user name"},
                  {req.password, "password"}};
    for (const Field& f : fields) {
        if (HoldsLineBreakOrNul(f.value)) {
            r.errorText =
                std::string("The ") + f.name + " must not contain a line break or a NUL character.";
            return r;
        }
    }
    if (HoldsLineBreakOrNul(req.remoteName) || req.remoteName.find('/') != std::string::npos) {
        r.errorText = "The remote file name \"" + req.remoteName + "\" is not valid.";
        return r;
    }
    FtpServerAddress addr;
    if (!ParseFtpServer(req.server, addr, r.errorText))
        return r;

    std::unique_ptr<FILE, FileCloser> file(std::fopen(req.localFile.c_str(), "rb"));
    if (!file) {
        r.errorText = "Cannot open the file \"" + req.localFile + "\" for the upload.";
        return r;
    }
    std::fseek(file.get(), 0, SEEK_END);
    long size = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);

    GlobalInitOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        r.errorText = "The FTP client could not be started.";
        return r;
    }
    CURL* c = curl.get();
    char errbuf[CURL_ERROR_SIZE] = {0};

    // The file name is percent-encoded so that it stays one path segment.
    std::unique_ptr<char, decltype(&curl_free)> escaped(
        curl_easy_escape(c, req.remoteName.c_str(), static_cast<int>(req.remoteName.size())),
        &curl_free);
    std::string url = "ftp://" + addr.host + ":" + std::to_string(addr.port) + "/" +
                      (escaped ? escaped.get() : req.remoteName);

    // After the transfer, the size the server holds: "*" lets a server without SIZE pass.
    const std::string sizeCommand = "*SIZE " + req.remoteName;
    std::unique_ptr<curl_slist, SlistDeleter> postQuote(
        curl_slist_append(nullptr, sizeCommand.c_str()));
    std::unique_ptr<curl_slist, SlistDeleter> quote;
    if (!req.directory.empty()) {
        std::string cwd = "CWD " + req.directory;
        quote.reset(curl_slist_append(nullptr, cwd.c_str()));
    }

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_USERNAME, req.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, req.password.c_str());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READDATA, file.get());
    if (size >= 0)
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L); // binary
    if (!addr.tls) {
        // Plain FTP uploads in active mode, as the publishing command always has. The TLS
        // data connection of an active-mode transfer does not work with the libcurl of this
        // platform (the server's handshake on the accepted connection fails), so FTPS
        // transfers use passive mode.
        curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
        curl_easy_setopt(c, CURLOPT_FTP_USE_EPRT, 0L);
    }
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, req.connectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, req.connectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, req.connectTimeoutSeconds * 1000L);
    // A stalled transfer counts as failed after the same time without progress.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, req.connectTimeoutSeconds);
    if (quote)
        curl_easy_setopt(c, CURLOPT_QUOTE, quote.get());
    if (postQuote)
        curl_easy_setopt(c, CURLOPT_POSTQUOTE, postQuote.get());
    std::string lastReply;
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &ReplyCallback);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &lastReply);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
    if (addr.tls) {
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (const char* ca = std::getenv("KELVANE_FTP_CA_FILE"); ca && *ca)
            curl_easy_setopt(c, CURLOPT_CAINFO, ca);
    }

    CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK) {
        // The SIZE command is the last one sent, so its reply is the last one kept.
        curl_off_t sent = 0;
        curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &sent);
        if (const std::optional<curl_off_t> held = SizeReply(lastReply); held && *held != sent) {
            r.errorText = "The server holds " + std::to_string(*held) + " bytes of \"" +
                          req.remoteName + "\" after the upload, not the " + std::to_string(sent) +
                          " bytes sent.";
            return r;
        }
        r.ok = true;
        return r;
    }
    if (rc == CURLE_ABORTED_BY_CALLBACK && cancel && cancel->load()) {
        r.cancelled = true;
        r.errorText = "The upload was cancelled.";
        return r;
    }
    // libcurl 7.88 may leave a harmless address-lookup note in the error buffer before the
    // real failure; the result code's own text is used then.
    std::string text = errbuf;
    if (text.empty() || text.find("inet_ntop()") != std::string::npos)
        text = curl_easy_strerror(rc);
    text = TrimRight(text);
    // The server's own words make the failure clear: "550 No such file or directory."
    lastReply = TrimRight(lastReply);
    if (!lastReply.empty() && (lastReply[0] == '4' || lastReply[0] == '5') &&
        text.find(lastReply) == std::string::npos)
        text += " (" + lastReply + ")";
    r.errorText = text;
    return r;
}

} // namespace kelvane
