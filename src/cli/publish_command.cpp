#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "cli/cli_commands.h"
#include "cli/cli_modules.h"
#include "model/presentation_tree.h"
#include "publish/ftp_client.h"
#include "publish/local_publish.h"
#include "publish/remote_publish.h"
#include "script/metafile.h"
#include "script/script_options.h"
#include "script/smil_writer.h"
#include "script/text_file.h"
#include "settings/settings_store.h"

namespace kelvane::cli {

namespace {

struct PublishOptions {
    std::string input;
    std::optional<std::string> output;
    std::optional<std::string> target;
    std::optional<int32_t> indent;
    std::optional<bool> verbose;
    std::optional<bool> metafile;
    bool remote = false;
    // Upload to an FTP server instead of writing the script out.
    std::optional<std::string> ftpServer;
    std::string ftpDir;
    std::string ftpUser;
};

// Gives the tree's memory back on a thread of its own, from the moment it is made until it
// goes: a script written out needs the document no more, and flushing and renaming the file
// mostly wait on the disk, which this overlaps. Where no thread can be started the memory is
// given back at once.
class TreeRelease {
  public:
    explicit TreeRelease(PresentationTree& tree) : held_(std::make_unique<PresentationTree>()) {
        tree.Swap(*held_);
        try {
            thread_ = std::thread([this] { held_.reset(); });
        } catch (const std::system_error&) {
            held_.reset();
        }
    }
    ~TreeRelease() {
        if (thread_.joinable())
            thread_.join();
    }
    TreeRelease(const TreeRelease&) = delete;
    TreeRelease& operator=(const TreeRelease&) = delete;

  private:
    std::unique_ptr<PresentationTree> held_;
    std::thread thread_;
};

int32_t ParseIndent(const std::string& text) {
    int32_t v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    auto [p, ec] = std::from_chars(b, e, v);
    if (text.empty() || ec != std::errc() || p != e || v < 0)
        throw UsageError("publish", "--indent: '" + text + "' is not a whole number from 0 up");
    return v;
}

constexpr OptionSpec kPublishOptions[] = {
    {"--output", true, 'o'}, {"--target", true},  {"--indent", true},   {"--remote"},
    {"--ftp-server", true},  {"--ftp-dir", true}, {"--ftp-user", true}, {"--ftp-password"},
    {"--verbose"},           {"--quiet"},         {"--metafile"},       {"--no-metafile"},
};

PublishOptions ParsePublishOptions(const CommandContext& ctx) {
    PublishOptions o;
    auto setFlag = [](std::optional<bool>& slot, bool value, const char* a, const char* b) {
        if (slot && *slot != value)
            throw UsageError("publish", std::string(a) + " and " + b + " exclude each other");
        slot = value;
    };
    const ParsedArguments parsed = ParseArguments(ctx, kPublishOptions);
    for (const ParsedArguments::Option& option : parsed.options) {
        const std::string name = option.spec->name;
        const std::string& value = option.value;
        if (name == "--output") {
            o.output = value;
            if (o.output->empty())
                throw UsageError("publish", "-o needs a file name");
        } else if (name == "--target") {
            o.target = value;
        } else if (name == "--indent") {
            o.indent = ParseIndent(value);
        } else if (name == "--remote") {
            o.remote = true;
        } else if (name == "--ftp-server") {
            o.ftpServer = value;
        } else if (name == "--ftp-dir") {
            o.ftpDir = value;
        } else if (name == "--ftp-user") {
            o.ftpUser = value;
        } else if (name == "--ftp-password") {
            // A password on the command line is visible to every user of the machine.
            throw UsageError("publish", "the password is never taken from the command line; "
                                        "set KELVANE_FTP_PASSWORD or type it when asked");
        } else if (name == "--verbose" || name == "--quiet") {
            setFlag(o.verbose, name == "--verbose", "--verbose", "--quiet");
        } else if (name == "--metafile" || name == "--no-metafile") {
            setFlag(o.metafile, name == "--metafile", "--metafile", "--no-metafile");
        }
    }
    const std::vector<std::string>& positional = parsed.positional;
    if (positional.size() != 1)
        throw UsageError("publish", positional.empty() ? "expected IN.sms" : "expected one IN.sms");
    o.input = positional[0];
    if (o.ftpServer) {
        if (!o.remote)
            throw UsageError("publish", "--ftp-server needs --remote");
        if (o.output || o.target)
            throw UsageError("publish", "-o and --target do not go with --ftp-server: the script "
                                        "is uploaded as the document's name with .smi");
    } else if (!o.ftpDir.empty() || !o.ftpUser.empty()) {
        throw UsageError("publish", "--ftp-dir and --ftp-user need --ftp-server");
    }
    return o;
}

// The FTP password: KELVANE_FTP_PASSWORD, or typed at the terminal without echo. Never an
// argument, so that it shows in no process list.
std::string ReadFtpPassword(const std::string& user, const std::string& server) {
    if (const char* env = std::getenv("KELVANE_FTP_PASSWORD"))
        return env;
    int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0)
        throw Failure{std::string(kProgram) +
                      ": no FTP password: set KELVANE_FTP_PASSWORD or run from a terminal"};
    const std::string prompt = "FTP password for " +
                               (user.empty() ? std::string("anonymous") : user) + " at " + server +
                               ": ";
    (void)!::write(tty, prompt.data(), prompt.size());
    termios old{};
    const bool haveTermios = ::tcgetattr(tty, &old) == 0;
    if (haveTermios) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(tty, TCSAFLUSH, &quiet);
    }
    std::string password;
    char c;
    while (::read(tty, &c, 1) == 1 && c != '\n' && c != '\r')
        password += c;
    if (haveTermios)
        ::tcsetattr(tty, TCSAFLUSH, &old);
    (void)!::write(tty, "\n", 1);
    ::close(tty);
    return password;
}

// The settings store as publishing sees it, with the server and directory of the command line
// in section "FTP", so that the metafile points where the script went. The user's own
// settings are not changed.
class FtpAccountOverlay : public SettingsStore {
  public:
    FtpAccountOverlay(const SettingsStore& base, std::string server, std::string dir)
        : base_(base), server_(std::move(server)), dir_(std::move(dir)) {}
    int GetProfileInt(const std::string& section, const std::string& key,
                      int defaultValue) const override {
        return base_.GetProfileInt(section, key, defaultValue);
    }
    std::string GetProfileString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const override {
        if (section == "FTP" && key == "Server")
            return server_;
        if (section == "FTP" && key == "Dir")
            return dir_;
        return base_.GetProfileString(section, key, defaultValue);
    }
    void WriteProfileInt(const std::string&, const std::string&, int) override {}
    void WriteProfileString(const std::string&, const std::string&, const std::string&) override {}

  private:
    const SettingsStore& base_;
    std::string server_, dir_;
};

// Uploads as the FTP dialog does on OK; the outcome is kept for the command to report.
class CliRemoteUi : public RemotePublishUi {
  public:
    CliRemoteUi(const PublishOptions& o, const FtpModule& ftp, std::string password)
        : o_(o), ftp_(ftp), password_(std::move(password)) {}
    bool EditPlayerAttributes() override { return false; }
    void RunFtpDialog(const std::string& remoteName, const std::string& localFile) override {
        FtpUploadRequest req;
        req.server = *o_.ftpServer;
        req.directory = o_.ftpDir;
        req.user = o_.ftpUser;
        req.password = password_;
        req.localFile = localFile;
        req.remoteName = remoteName + ".smi";
        ftp_.uploadFile(req, result);
        uploadedName = req.remoteName;
    }
    FtpResult result;
    std::string uploadedName;

  private:
    const PublishOptions& o_;
    const FtpModule& ftp_;
    std::string password_;
};

// Publish Remotely without the dialogs: the same steps, the account from the command line.
int PublishOverFtp(const PublishOptions& o, LoadedDocument& d, const SettingsStore& settings,
                   int32_t indent, bool verbose, bool genRam, std::ostream& out) {
    // A server that cannot be used is refused before the password is asked for; one that
    // holds a user name or password is never repeated.
    FtpServerAddress address;
    FtpResult refused;
    if (!ParseFtpServer(*o.ftpServer, address, refused.errorText))
        throw Failure{o.input + ": " + OneLine(FtpErrorMessage(refused))};
    const PlayerAttributes& player = d.doc.Player();
    if (player.width == 0 || player.height == 0)
        throw Failure{o.input + ": the player size is not set; set it in the editor first"};
    // The upload needs libcurl, which only this command loads; a program without it says so
    // before the password is asked for.
    const FtpModule& ftp = LoadFtpModule("publish --ftp-server");
    CliRemoteUi ui(o, ftp, ReadFtpPassword(o.ftpUser, *o.ftpServer));
    FtpAccountOverlay account(settings, *o.ftpServer, o.ftpDir);
    RemotePublishOptions options;
    options.indent = indent;
    options.verbose = verbose;
    options.genRam = genRam;
    const RemotePublishResult r = PublishRemotely(ui, d.doc, d.tree, account, options);
    if (r.outcome == RemotePublishOutcome::Failed)
        throw Failure{OneLine(r.error)};
    if (!ui.result.ok)
        throw Failure{o.input + ": " + OneLine(FtpErrorMessage(ui.result))};
    out << kProgram << ": uploaded " << ui.uploadedName << " to " << *o.ftpServer
        << (o.ftpDir.empty() ? std::string() : " in " + o.ftpDir) << "\n";
    out.flush();
    return 0;
}

} // namespace

int Publish(const CommandContext& ctx) {
    std::ostream& out = ctx.out;
    SettingsStore* settings = ctx.settings;
    const PublishOptions o = ParsePublishOptions(ctx);
    const std::string absPath = AbsolutePath(o.input);

    LoadedDocument d(ctx.err, o.input);
    OpenDocument(d, o.input, absPath);
    // Publishing names the document by its full path and its file name.
    d.doc.SetPathName(absPath);

    std::unique_ptr<QtSettingsStore> userStore;
    if (!settings) {
        userStore = std::make_unique<QtSettingsStore>();
        settings = userStore.get();
    }
    const ScriptOptions stored = ScriptOptions::Load(*settings);
    const int32_t indent = o.indent.value_or(stored.Indent);
    const bool verbose = o.verbose.value_or(stored.Verbose != 0);
    const bool genRam = o.metafile.value_or(stored.GenRAM != 0);

    if (o.ftpServer)
        return PublishOverFtp(o, d, *settings, indent, verbose, genRam, out);

    std::string target;
    if (o.target) {
        target = *o.target;
    } else if (o.remote) {
        target = ProposedScriptName(d.doc.GetTitle()) + ".smi";
    } else if (o.output) {
        target = AbsolutePath(*o.output);
    } else {
        target = std::string(WithoutExtension(absPath)) + ".smi";
    }

    // Every refusal comes before the first byte is written.
    const std::string metafile = !genRam    ? std::string()
                                 : o.remote ? RemoteMetafileName(absPath)
                                            : LocalMetafilePath(absPath);
    if (o.output && SameFile(*o.output, absPath))
        throw Failure{*o.output + ": is the document being published; it is not overwritten"};
    if (SameFile(metafile, absPath))
        throw Failure{metafile + ": is the document being published; no metafile is written"};
    if (o.output && NamesSameFile(*o.output, metafile))
        throw Failure{*o.output + ": is where the metafile goes; the script is not written there"};

    // The script goes out a piece at a time as it is written, so that memory does not grow
    // with the document; a file is replaced only once the whole script is in it.
    const ScriptInputs inputs = ScriptInputs::FromDocument(d.doc, indent, verbose);
    SmilWriter writer(d.tree, inputs);
    if (o.output) {
        TextFileStream file;
        std::string error;
        if (!file.Open(*o.output, error))
            throw Failure{OneLine(error)};
        writer.WriteSmilScript([&file](std::string_view piece) { file.WriteTextMode(piece); },
                               target, o.remote, ScriptPieces::TextFile());
        const TreeRelease release(d.tree);
        if (!file.Commit(error))
            throw Failure{OneLine(error)};
    } else {
        writer.WriteSmilScript(
            [&out](std::string_view piece) {
                out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            },
            target, o.remote, ScriptPieces::TextFile());
        out.flush();
        if (!out)
            throw Failure{std::string(kProgram) + ": cannot write the script to standard output"};
    }

    if (genRam) {
        // The local metafile points at the script written; a script on standard output has no
        // file of its own, and the metafile points at the document's name with .smi.
        std::string error;
        const bool ok =
            o.remote ? WriteRemoteMetafile(*settings, absPath, "", error)
                     : WriteLocalMetafile(absPath, o.output ? AbsolutePath(*o.output) : "", error);
        if (!ok)
            throw Failure{OneLine(error)};
    }
    return 0;
}

} // namespace kelvane::cli
