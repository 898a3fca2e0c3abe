#include "publish/remote_publish.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/settings_store_iface.h"
#include "model/document.h"
#include "publish/ftp_client.h"
#include "publish/local_publish.h"
#include "script/metafile.h"
#include "script/smil_writer.h"
#include "script/text_file.h"

namespace kelvane {

namespace {

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

std::string RemoveError(const std::string& path, int err) {
    return "Cannot remove the file \"" + path + "\": " + std::strerror(err) + ".";
}

// Removes the temporary script when the steps leave early, so that it never outlives the
// command.
class TempFileGuard {
  public:
    explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
    ~TempFileGuard() {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    // Removes the file now. A file already gone counts as removed.
    bool Remove(std::string& error) {
        const std::string path = std::move(path_);
        path_.clear();
        if (::unlink(path.c_str()) == 0 || errno == ENOENT)
            return true;
        error = RemoveError(path, errno);
        return false;
    }

  private:
    std::string path_;
};

} // namespace

std::string RemoteScriptName(std::string_view documentTitle) {
    return ProposedScriptName(documentTitle);
}

std::string TemporaryFolder() {
    if (const char* t = std::getenv("TMPDIR"); t && *t)
        return t;
    return "/tmp";
}

int CreateScriptTempFile(const std::string& folder, std::string& path, std::string& error) {
    path.clear();
    error.clear();
    std::string name = folder.empty() ? TemporaryFolder() : folder;
    if (name.back() != '/')
        name.push_back('/');
    name += "~SSXXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    // mkstemp makes the file with mode 0600 and O_EXCL, so no one else can have it first.
    const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) {
        error = FileWriteError(name, std::strerror(errno));
        return -1;
    }
    path.assign(buffer.data());
    return fd;
}

std::string StreamingHostOf(std::string_view serverField) {
    // A field stored with credentials in it (by an earlier version) names only its host in
    // the metafile: what precedes the last "@" never goes into a file.
    if (ServerFieldHoldsCredentials(serverField)) {
        const size_t at = serverField.rfind('@');
        const size_t scheme = serverField.find("://");
        std::string host;
        if (scheme != std::string_view::npos &&
            serverField.substr(0, scheme).find('@') == std::string_view::npos)
            host = serverField.substr(0, scheme + 3); // "ftps://" keeps its meaning
        host += serverField.substr(at + 1);           // holds no "@": no second round
        return StreamingHostOf(host);
    }
    FtpServerAddress address;
    std::string ignored;
    if (!ParseFtpServer(serverField, address, ignored))
        return std::string(serverField);
    return address.host;
}

RemotePublishResult PublishRemotely(RemotePublishUi& ui, const CKelvaneDoc& doc,
                                    const PresentationTree& tree, const SettingsStore& store,
                                    const RemotePublishOptions& options) {
    RemotePublishResult r;

    // 1. A player that was never sized is sized first.
    if (doc.Player().width == 0 || doc.Player().height == 0) {
        if (!ui.EditPlayerAttributes()) {
            r.outcome = RemotePublishOutcome::PlayerCancelled;
            return r;
        }
    }

    // 2. The remote name.
    r.remoteName = RemoteScriptName(doc.GetTitle());

    // 3. The script, with remote addresses, in a fresh temporary file.
    const int fd = CreateScriptTempFile(options.tempFolder, r.tempFile, r.error);
    if (fd < 0)
        return r;
    TempFileGuard guard(r.tempFile);
    {
        // The player dialog may just have changed the document, so its inputs are read now.
        const ScriptInputs inputs =
            ScriptInputs::FromDocument(doc, options.indent, options.verbose);
        const GeneratedScript script = GenerateScript(tree, inputs, r.remoteName + ".smi", true);
        r.errors = script.errors;
        r.warnings = script.warnings;
        int err = 0;
        if (!WriteAll(fd, ToTextMode(script.text)))
            err = errno;
        if (::close(fd) != 0 && !err)
            err = errno;
        if (err) {
            r.error = FileWriteError(r.tempFile, std::strerror(err));
            return r;
        }
    }

    // 4. The account dialog, which uploads on OK.
    ui.RunFtpDialog(r.remoteName, r.tempFile);

    // 5. The temporary file goes, whatever the dialog did.
    if (!guard.Remove(r.error))
        return r;

    // 6. The metafile, from the account as it stands now in the store.
    if (options.genRam) {
        const std::string server = StreamingHostOf(store.GetProfileString("FTP", "Server"));
        const std::string dir = store.GetProfileString("FTP", "Dir");
        if (!WriteRemoteMetafile(doc.GetPathName(), server, dir, options.metafileFolder, r.error,
                                 &r.metafilePath))
            return r;
    }
    r.outcome = RemotePublishOutcome::Done;
    return r;
}

} // namespace kelvane
