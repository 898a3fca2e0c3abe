#pragma once
#include "publish/remote_publish.h"

class QWidget;

namespace kelvane {

class DocumentEditor;
class SettingsStore;

// File > Publish > Remotely: the player dialog first when the player was never sized, the
// script in a temporary file, the "Publish Remotely" dialog that uploads it, and with
// options.genRam the metafile in the current folder. A file that cannot be created, written
// or removed is reported in a message box with an error icon. parent owns the dialogs.
// uploadedTo, when given, receives where the script went after a successful upload (server,
// directory and file name: "ftp.example.com/shows/demo.smi"), else "".
RemotePublishResult PublishRemotely(QWidget* parent, DocumentEditor& editor, SettingsStore& store,
                                    const RemotePublishOptions& options,
                                    std::string* uploadedTo = nullptr);

} // namespace kelvane
