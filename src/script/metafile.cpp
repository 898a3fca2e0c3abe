/*
 * Builds the names, addresses and text of ".ram" metafiles and writes them for local and remote
 * publishing. Both publishing steps work out a file and an address, then go through WriteMetafile,
 * which adds the time, formats the lines and hands them to WriteTextFile. Nothing is kept between
 * calls. Success also covers a document without a path, so a caller that must know whether a file
 * was made looks at writtenPath.
 */
#include "script/metafile.h"

#include "base/clock.h"
#include "base/settings_store_iface.h"
#include "script/smil_writer.h"
#include "script/text_file.h"

namespace kelvane {

std::string FormatMetafile(std::string_view timeText, std::string_view docPath,
                           std::string_view address, bool remote) {
    std::string s = "# Generated SMIL metafile\n# Time: ";
    s += timeText;
    s += "\n# Source: ";
    s += docPath;
    s += '\n';
    // A remote address already begins with the server, so only the scheme goes before it; a local
    // one is a path and is turned into a URL by FileUrl.
    if (remote) {
        s += "rtsp://";
        s += address;
    } else {
        s += FileUrl(address);
    }
    s += '\n';
    return s;
}

std::string_view FileNameOf(std::string_view path) {
    // Both separators count; a path that ends in one gives an empty name. The result is a view
    // into path and must not outlive it.
    size_t sep = path.find_last_of("/\\");
    return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

std::string_view WithoutExtension(std::string_view path) {
    size_t sep = path.find_last_of("/\\");
    size_t dot = path.rfind('.');
    // Only a point in the file name starts an extension: for "dir.v2/demo" nothing is cut.
    if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep))
        return path;
    // Only the last extension goes: "a.tar.gz" gives "a.tar". In "/a/.demo" the point opens the
    // name, so "/a/" is left.
    return path.substr(0, dot);
}

std::string LocalMetafilePath(std::string_view docPath) {
    // Without this check an empty path would become the bare name ".ram".
    if (docPath.empty())
        return {};
    return std::string(WithoutExtension(docPath)) + ".ram";
}

std::string LocalMetafileAddress(std::string_view docPath) {
    if (docPath.empty())
        return {};
    return std::string(WithoutExtension(docPath)) + ".smi";
}

std::string NormalizeRemoteDir(std::string_view dir) {
    std::string d;
    if (dir.empty() || dir.front() != '/')
        d = "/";
    d += dir;
    // d is not empty here, since an empty dir was given its "/" above, so back() is valid. "media"
    // becomes "/media/", while "" stays a single "/".
    if (d.back() != '/')
        d += '/';
    return d;
}

namespace {
std::string_view BaseName(std::string_view docPath) {
    return WithoutExtension(FileNameOf(docPath));
}
} // namespace

std::string RemoteMetafileName(std::string_view docPath) {
    if (docPath.empty())
        return {};
    return std::string(BaseName(docPath)) + ".ram";
}

std::string RemoteMetafileAddress(std::string_view server, std::string_view dir,
                                  std::string_view docPath) {
    if (docPath.empty())
        return {};
    // The base name serves as folder and as file: "host", "media" and "/home/demo.x" give
    // "host/media/demo/demo.smi".
    std::string_view b = BaseName(docPath);
    std::string s(server);
    s += NormalizeRemoteDir(dir);
    s += b;
    s += '/';
    s += b;
    s += ".smi";
    return s;
}

bool WriteMetafile(const std::string& file, std::string_view docPath, std::string_view address,
                   bool remote, std::string& error) {
    return WriteTextFile(file, FormatMetafile(clock::NowText(), docPath, address, remote), error);
}

bool WriteLocalMetafile(const std::string& docPath, const std::string& scriptPath,
                        std::string& error, std::string* writtenPath) {
    error.clear();
    if (writtenPath)
        writtenPath->clear();
    if (docPath.empty())
        return true;
    const std::string file = LocalMetafilePath(docPath);
    const std::string address = scriptPath.empty() ? LocalMetafileAddress(docPath) : scriptPath;
    if (!WriteMetafile(file, docPath, address, false, error))
        return false;
    // Set only after the write succeeded, so a failed call leaves it empty.
    if (writtenPath)
        *writtenPath = file;
    return true;
}

bool WriteRemoteMetafile(const std::string& docPath, const std::string& server,
                         const std::string& dir, const std::string& folder, std::string& error,
                         std::string* writtenPath) {
    // Cleared before the early return, so no message or path of an earlier call survives.
    error.clear();
    if (writtenPath)
        writtenPath->clear();
    if (docPath.empty())
        return true;
    std::string file = RemoteMetafileName(docPath);
    if (!folder.empty()) {
        // Either separator at the end of folder is accepted, so "/out" and "/out/" both give
        // "/out/demo.ram".
        const char last = folder.back();
        file = folder + (last == '/' || last == '\\' ? "" : "/") + file;
    }
    if (!WriteMetafile(file, docPath, RemoteMetafileAddress(server, dir, docPath), true, error))
        return false;
    if (writtenPath)
        *writtenPath = file;
    return true;
}

bool WriteRemoteMetafile(const SettingsStore& store, const std::string& docPath,
                         const std::string& folder, std::string& error, std::string* writtenPath) {
    return WriteRemoteMetafile(docPath, store.GetProfileString("FTP", "Server"),
                               store.GetProfileString("FTP", "Dir"), folder, error, writtenPath);
}

} // namespace kelvane
