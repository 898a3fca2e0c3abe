#include "cli/commands.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "app/settings_store.h"
#include "cli/json_io.h"
#include "model/archive.h"
#include "model/compound_file.h"
#include "model/document.h"
#include "model/presentation_tree.h"
#include "model/tree_archive.h"
#include "publish/ftp_client.h"
#include "publish/local_publish.h"
#include "publish/remote_publish.h"
#include "script/metafile.h"
#include "script/script_options.h"
#include "script/smil_writer.h"

namespace kelvane::cli {

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgram = "kelvane-cli";

// A command's failure: the one line it prints.
struct Failure {
    std::string line;
};

// Messages of several lines (the document's warning) are printed as one: each line break,
// with the blanks around it, becomes a single blank.
std::string OneLine(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            while (!out.empty() && (out.back() == ' ' || out.back() == '\t'))
                out.pop_back();
            while (i < text.size() &&
                   (text[i] == '\n' || text[i] == '\r' || text[i] == ' ' || text[i] == '\t'))
                ++i;
            if (!out.empty() && i < text.size())
                out += ' ';
            continue;
        }
        out += c;
        ++i;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t'))
        out.pop_back();
    return out;
}

// The document's messages: warnings go to standard error as they come; a failed load or save
// is kept for the command to report as its one failure line.
class CliMessages : public DocumentMessages {
  public:
    CliMessages(std::ostream& err, std::string shownPath)
        : err_(err), shown_(std::move(shownPath)) {}
    void Warning(const std::string& text) override {
        err_ << shown_ << ": " << OneLine(text) << "\n";
    }
    void LoadFailed(const std::string&, const std::string& reason) override {
        failure_ = shown_ + ": cannot read the document: " + OneLine(reason);
    }
    void SaveFailed(const std::string&, const std::string& reason) override {
        failure_ = shown_ + ": cannot save the document: " + OneLine(reason);
    }
    void SetShownPath(std::string p) { shown_ = std::move(p); }
    const std::string& FailureLine() const { return failure_; }

  private:
    std::ostream& err_;
    std::string shown_;
    std::string failure_;
};

// A document with the tree it stores, as the editor's document and view hold them.
struct LoadedDocument {
    PresentationTree tree;
    TreeHolder holder{tree};
    CKelvaneDoc doc;
    std::unique_ptr<CliMessages> messages;

    LoadedDocument(std::ostream& err, const std::string& shownPath)
        : messages(std::make_unique<CliMessages>(err, shownPath)) {
        doc.SetListener(&holder);
        doc.SetMessages(messages.get());
    }
};

std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    if (ec)
        return path;
    return p.lexically_normal().string();
}

// True when both name the same existing file.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

std::string ReadWholeFile(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec))
        throw Failure{path + ": cannot read the file: it is a folder"};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure{path + ": cannot read the file: " + std::strerror(errno)};
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad())
        throw Failure{path + ": cannot read the file"};
    return ss.str();
}

// nlohmann's messages begin with "[json.exception.parse_error.101] "; the rest says it all.
std::string WithoutExceptionTag(const std::string& what) {
    if (!what.empty() && what[0] == '[') {
        size_t p = what.find("] ");
        if (p != std::string::npos)
            return what.substr(p + 2);
    }
    return what;
}

// The storage identifier the document stream begins with (after the version word), or ""
// when it cannot be read.
std::string ReadStorageIdentifier(const std::string& path) {
    CompoundFileStorage storage;
    std::string error;
    if (!storage.LoadFromFile(path, error))
        return {};
    const std::string* stream = storage.FindStream(kDocumentStreamName);
    if (!stream)
        return {};
    try {
        ArchiveReader ar(*stream);
        ar.ReadU32();
        return ar.ReadString();
    } catch (const ArchiveError&) {
        return {};
    }
}

void OpenDocument(LoadedDocument& d, const std::string& shownPath, const std::string& absPath) {
    if (!d.doc.OnOpenDocument(absPath)) {
        const std::string& line = d.messages->FailureLine();
        throw Failure{line.empty() ? shownPath + ": cannot read the document" : line};
    }
}

Failure UsageError(const std::string& command, const std::string& what) {
    std::string prefix = kProgram;
    if (!command.empty())
        prefix += " " + command;
    return Failure{prefix + ": " + what + " (see " + kProgram + " --help)"};
}

// --- build --------------------------------------------------------------------------------

int Build(const std::vector<std::string>& args, std::ostream&, std::ostream& err) {
    if (args.size() != 3)
        throw UsageError("build", "expected IN.json OUT.sms");
    const std::string& inPath = args[1];
    const std::string& outPath = args[2];

    const std::string text = ReadWholeFile(inPath);
    Json json;
    try {
        json = Json::parse(text);
    } catch (const Json::parse_error& e) {
        throw Failure{inPath + ": not valid JSON: " + WithoutExceptionTag(e.what())};
    }
    if (SameFile(inPath, outPath))
        throw Failure{outPath + ": is the input file; it is not overwritten"};

    LoadedDocument d(err, outPath);
    d.doc.OnNewDocument();
    try {
        JsonToDocument(json, d.doc, d.tree);
    } catch (const JsonInputError& e) {
        throw Failure{inPath + ": " + e.what()};
    }
    d.holder.SetHoldsPresentation(true);
    if (!d.doc.OnSaveDocument(outPath)) {
        const std::string& line = d.messages->FailureLine();
        throw Failure{line.empty() ? outPath + ": cannot save the document" : line};
    }
    return 0;
}

// --- dump ---------------------------------------------------------------------------------

int Dump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2)
        throw UsageError("dump", "expected IN.sms");
    const std::string& inPath = args[1];
    const std::string absPath = AbsolutePath(inPath);

    LoadedDocument d(err, inPath);
    OpenDocument(d, inPath, absPath);
    const Json json = DocumentToJson(d.doc, d.tree, ReadStorageIdentifier(absPath));
    // The texts are already valid UTF-8; replace only guards the dump against a slip.
    out << json.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    out.flush();
    if (!out)
        throw Failure{std::string(kProgram) + ": cannot write to standard output"};
    return 0;
}

// --- publish ------------------------------------------------------------------------------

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

int32_t ParseIndent(const std::string& text) {
    int32_t v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    auto [p, ec] = std::from_chars(b, e, v);
    if (text.empty() || ec != std::errc() || p != e || v < 0)
        throw UsageError("publish", "--indent: '" + text + "' is not a whole number from 0 up");
    return v;
}

PublishOptions ParsePublishOptions(const std::vector<std::string>& args) {
    PublishOptions o;
    bool onlyPositional = false;
    std::vector<std::string> positional;
    auto setFlag = [](std::optional<bool>& slot, bool value, const char* a, const char* b) {
        if (slot && *slot != value)
            throw UsageError("publish", std::string(a) + " and " + b + " exclude each other");
        slot = value;
    };
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (onlyPositional || a.empty() || a[0] != '-' || a == "-") {
            positional.push_back(a);
            continue;
        }
        if (a == "--") {
            onlyPositional = true;
            continue;
        }
        // --name=value or --name value for the options that take a value.
        std::string name = a;
        std::optional<std::string> inlineValue;
        if (a.rfind("--", 0) == 0) {
            size_t eq = a.find('=');
            if (eq != std::string::npos) {
                name = a.substr(0, eq);
                inlineValue = a.substr(eq + 1);
            }
        }
        auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= args.size())
                throw UsageError("publish", name + " needs a value");
            return args[++i];
        };
        auto noValue = [&] {
            if (inlineValue)
                throw UsageError("publish", name + " takes no value");
        };
        if (name == "-o" || name == "--output") {
            o.output = value();
            if (o.output->empty())
                throw UsageError("publish", name + " needs a file name");
        } else if (name == "--target") {
            o.target = value();
        } else if (name == "--indent") {
            o.indent = ParseIndent(value());
        } else if (name == "--remote") {
            noValue();
            o.remote = true;
        } else if (name == "--ftp-server") {
            o.ftpServer = value();
        } else if (name == "--ftp-dir") {
            o.ftpDir = value();
        } else if (name == "--ftp-user") {
            o.ftpUser = value();
        } else if (name == "--ftp-password") {
            // A password on the command line is visible to every user of the machine.
            throw UsageError("publish", "the password is never taken from the command line; "
                                        "set KELVANE_FTP_PASSWORD or type it when asked");
        } else if (name == "--verbose" || name == "--quiet") {
            noValue();
            setFlag(o.verbose, name == "--verbose", "--verbose", "--quiet");
        } else if (name == "--metafile" || name == "--no-metafile") {
            noValue();
            setFlag(o.metafile, name == "--metafile", "--metafile", "--no-metafile");
        } else {
            throw UsageError("publish", "unknown option '" + a + "'");
        }
    }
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
    CliRemoteUi(const PublishOptions& o, std::string password)
        : o_(o), password_(std::move(password)) {}
    bool EditPlayerAttributes() override { return false; }
    void RunFtpDialog(const std::string& remoteName, const std::string& localFile) override {
        FtpUploadRequest req;
        req.server = *o_.ftpServer;
        req.directory = o_.ftpDir;
        req.user = o_.ftpUser;
        req.password = password_;
        req.localFile = localFile;
        req.remoteName = remoteName + ".smi";
        result = UploadFile(req);
        uploadedName = req.remoteName;
    }
    FtpResult result;
    std::string uploadedName;

  private:
    const PublishOptions& o_;
    std::string password_;
};

// Publish Remotely without the dialogs: the same steps, the account from the command line.
int PublishOverFtp(const PublishOptions& o, LoadedDocument& d, const SettingsStore& settings,
                   int32_t indent, bool verbose, bool genRam, std::ostream& out) {
    const PlayerAttributes& player = d.doc.Player();
    if (player.width == 0 || player.height == 0)
        throw Failure{o.input + ": the player size is not set; set it in the editor first"};
    CliRemoteUi ui(o, ReadFtpPassword(o.ftpUser, *o.ftpServer));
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

int Publish(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
            SettingsStore* settings) {
    const PublishOptions o = ParsePublishOptions(args);
    const std::string absPath = AbsolutePath(o.input);

    LoadedDocument d(err, o.input);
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

    const ScriptInputs inputs = ScriptInputs::FromDocument(d.doc, indent, verbose);
    const GeneratedScript script = GenerateScript(d.tree, inputs, target, o.remote);

    if (o.output) {
        if (SameFile(*o.output, absPath))
            throw Failure{*o.output + ": is the document being published; it is not overwritten"};
        std::string error;
        if (!WriteScriptFile(*o.output, script.text, error))
            throw Failure{OneLine(error)};
    } else {
        out << ToTextMode(script.text);
        out.flush();
        if (!out)
            throw Failure{std::string(kProgram) + ": cannot write the script to standard output"};
    }

    if (genRam) {
        const std::string metafile =
            o.remote ? RemoteMetafileName(absPath) : LocalMetafilePath(absPath);
        if (!metafile.empty() && SameFile(metafile, absPath))
            throw Failure{metafile + ": is the document being published; no metafile is written"};
        std::string error;
        const bool ok = o.remote ? WriteRemoteMetafile(*settings, absPath, "", error)
                                 : WriteLocalMetafile(absPath, error);
        if (!ok)
            throw Failure{OneLine(error)};
    }
    return 0;
}

} // namespace

std::string UsageText() {
    return "Usage:\n"
           "  kelvane-cli build IN.json OUT.sms\n"
           "      Write a document from a JSON description.\n"
           "  kelvane-cli dump IN.sms\n"
           "      Print a document as JSON.\n"
           "  kelvane-cli publish IN.sms [-o OUT.smi] [--remote] [--target NAME] [--indent N]\n"
           "                             [--verbose | --quiet] [--metafile | --no-metafile]\n"
           "                             [--remote --ftp-server S [--ftp-dir D] [--ftp-user U]]\n"
           "      Write the SMIL script of a document (to standard output without -o) and,\n"
           "      with --metafile, its .ram metafile. Indent, verbose and metafile default to\n"
           "      the editor's script output settings. With --ftp-server the script is uploaded\n"
           "      as the document's name with .smi (S is host, host:port or ftps://host[:port]);\n"
           "      the password comes from KELVANE_FTP_PASSWORD or is asked for at the terminal.\n";
}

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               SettingsStore* settings) {
    try {
        if (args.empty())
            throw UsageError("", "no command given");
        const std::string& command = args[0];
        if (command == "--help" || command == "-h" || command == "help") {
            out << UsageText();
            out.flush();
            return out ? 0 : 1;
        }
        if (command == "build")
            return Build(args, out, err);
        if (command == "dump")
            return Dump(args, out, err);
        if (command == "publish")
            return Publish(args, out, err, settings);
        throw UsageError("", "unknown command '" + command + "'");
    } catch (const Failure& f) {
        err << OneLine(f.line) << "\n";
    } catch (const std::exception& e) {
        err << kProgram << ": " << OneLine(e.what()) << "\n";
    }
    err.flush();
    return 1;
}

} // namespace kelvane::cli
