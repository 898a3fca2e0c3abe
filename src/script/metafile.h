#pragma once
#include <string>
#include <string_view>

namespace kelvane {

class SettingsStore;

// The ".ram" metafile: four lines that point a player at a published script.
//   # Generated SMIL metafile
//   # Time: <time text>
//   # Source: <document path, unchanged>
//   <file URL of the address (local) or "rtsp://" + address (remote)>
// Lines end in LF here; the files hold CR LF.
std::string FormatMetafile(std::string_view timeText, std::string_view docPath,
                           std::string_view address, bool remote);

// The file name of a path: what follows its last "/" or "\".
std::string_view FileNameOf(std::string_view path);
// The path without the extension of its file name (cut before the file name's last point).
std::string_view WithoutExtension(std::string_view path);

// Local publishing writes the metafile beside the document under the document's name. It
// points at the script published; when that has no file of its own (the script went to
// standard output), at the document's path with the extension ".smi": the address below.
// Both are empty when docPath is empty (a document never saved writes no metafile).
std::string LocalMetafilePath(std::string_view docPath);
std::string LocalMetafileAddress(std::string_view docPath);

// Remote publishing names the metafile after the document's file name without extension B:
// "B.ram", and its address is server + dir + "B/B.smi". The dir gets a leading and a trailing
// "/" when it lacks them ("" becomes "/"). Name and address are empty when docPath is empty.
std::string NormalizeRemoteDir(std::string_view dir);
std::string RemoteMetafileName(std::string_view docPath);
std::string RemoteMetafileAddress(std::string_view server, std::string_view dir,
                                  std::string_view docPath);

// Writes a metafile at file (text mode, replacing the file only after a complete write),
// with the clock's current time text. On failure returns false with a message naming file.
bool WriteMetafile(const std::string& file, std::string_view docPath, std::string_view address,
                   bool remote, std::string& error);

// The metafile step of local publishing: the metafile of docPath, pointing at scriptPath
// (LocalMetafileAddress when scriptPath is empty). Writes nothing and succeeds when docPath is
// empty. writtenPath, when given, receives the file written (empty when none).
bool WriteLocalMetafile(const std::string& docPath, const std::string& scriptPath,
                        std::string& error, std::string* writtenPath = nullptr);

// The metafile step of remote publishing: "B.ram" in folder (the current folder when empty).
// Writes nothing and succeeds when docPath is empty.
bool WriteRemoteMetafile(const std::string& docPath, const std::string& server,
                         const std::string& dir, const std::string& folder, std::string& error,
                         std::string* writtenPath = nullptr);
// The same with server and dir read now from the settings store (section "FTP", keys
// "Server" and "Dir", empty when missing).
bool WriteRemoteMetafile(const SettingsStore& store, const std::string& docPath,
                         const std::string& folder, std::string& error,
                         std::string* writtenPath = nullptr);

} // namespace kelvane
