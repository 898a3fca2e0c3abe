#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "model/presentation_tree.h"

namespace kelvane {

class CKelvaneDoc;
class SettingsStore;

// What Publish Remotely needs from the person at the screen.
class RemotePublishUi {
  public:
    virtual ~RemotePublishUi() = default;
    // Runs the player dialog against the document (it applies the new attributes on OK).
    // Returns true on OK.
    virtual bool EditPlayerAttributes() = 0;
    // Runs the FTP account dialog, which uploads localFile as remoteName + ".smi" on OK and
    // writes the account ("Server", "Dir", "User", section "FTP") to the settings store.
    // Its outcome is not looked at: the dialog reports a failed upload itself.
    virtual void RunFtpDialog(const std::string& remoteName, const std::string& localFile) = 0;
};

// The working copy of the script options the command uses, and where its files go.
struct RemotePublishOptions {
    int32_t indent = 3;
    bool verbose = true;
    bool genRam = true;
    // The folder of the temporary script; empty: the system's temporary folder (TMPDIR, or
    // /tmp).
    std::string tempFolder;
    // The folder of the metafile; empty: the process's current folder.
    std::string metafileFolder;
};

enum class RemotePublishOutcome {
    Done,            // the dialog ran (whatever it did) and the metafile, if any, is written
    PlayerCancelled, // the player dialog was cancelled: nothing else happened
    Failed,          // a file could not be created, written or removed: see error
};

struct RemotePublishResult {
    RemotePublishOutcome outcome = RemotePublishOutcome::Failed;
    std::string error;        // the failure message, naming the file
    std::string remoteName;   // the script's name on the server without ".smi"
    std::string tempFile;     // the temporary file that held the script (removed again)
    std::string metafilePath; // the metafile written, empty when none
    int errors = 0;           // the writer's counts
    int warnings = 0;
};

// The script's name on the server without extension: the document title cut before its
// last point, or "script" when the title is empty.
std::string RemoteScriptName(std::string_view documentTitle);

// The system's temporary folder: TMPDIR when set, otherwise /tmp.
std::string TemporaryFolder();

// Creates a new empty file with a unique name beginning "~SS" in folder, readable and
// writable by its owner only. Returns its descriptor (open for writing) and path, or -1 with
// a message.
int CreateScriptTempFile(const std::string& folder, std::string& path, std::string& error);

// The host the metafile names for the "Server" field: the host of "host:port",
// "ftp://host[:port]" and "ftps://host[:port]" (the player reaches the server over rtsp, not
// on the FTP port), or the field as typed when it names no host.
std::string StreamingHostOf(std::string_view serverField);

// The steps of File > Publish > Remotely, in order:
//  1. When the player's width or height is 0, the player dialog runs; unless it returns OK
//     the command ends.
//  2. The remote name is taken from the document title.
//  3. The script, with remote addresses and the remote name + ".smi" as its target, is written
//     in text mode to a new "~SS" file in the temporary folder.
//  4. The FTP dialog runs with the remote name and that file.
//  5. The temporary file is removed (also when the dialog was cancelled or the upload failed,
//     and when anything above fails after the file was made).
//  6. With genRam, the metafile is written in the metafile folder with the server and
//     directory that stand in the settings store now, after the dialog (also after Cancel).
// A file that cannot be created, written or removed ends the steps with Failed.
RemotePublishResult PublishRemotely(RemotePublishUi& ui, const CKelvaneDoc& doc,
                                    const PresentationTree& tree, const SettingsStore& store,
                                    const RemotePublishOptions& options);

} // namespace kelvane
