#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "props/storage.h"

namespace kelvane {

// The root storage of a compound file (Compound File Binary format), held in memory: the
// streams at its root level by name. It is filled from a file or from bytes and written out
// as a whole; storages below the root are not kept.
class CompoundFileStorage : public Storage {
  public:
    bool WriteStream(const std::string& name, std::string bytes) override;
    std::optional<std::string> ReadStream(const std::string& name) const override;

    // The stream's bytes without copying them, or nullptr.
    const std::string* FindStream(const std::string& name) const;
    std::vector<std::string> StreamNames() const;
    bool RemoveStream(const std::string& name);
    void Clear() { streams_.clear(); }

    // Replaces the content with every root-level stream of the compound file in `bytes`.
    // A file that is not a compound file, or one that is damaged, fails with a message in
    // `error` and leaves the content empty.
    bool LoadFromBytes(std::string_view bytes, std::string& error);
    // The same from the file at path, read a piece at a time: memory follows what the
    // streams hold, not the file's length.
    bool LoadFromFile(const std::string& path, std::string& error);

    // The complete compound file.
    bool SaveToBytes(std::string& out, std::string& error) const;
    // Writes the compound file through an AtomicFile (base/atomic_file.h): on any failure a
    // file already at `path` is left exactly as it was.
    bool SaveToFile(const std::string& path, std::string& error) const;

  private:
    std::map<std::string, std::string> streams_;
};

// True when `path` names a regular file that begins with the compound-file signature (any
// document, open or not). False when it does not, or cannot be read.
bool IsCompoundFile(const std::string& path);

// The first maxBytes bytes (fewer when the stream is shorter) of the root-level stream `name`
// of the compound file at path, read without the rest of the file. False when the file or
// the stream cannot be read.
bool ReadStreamHead(const std::string& path, const std::string& name, size_t maxBytes,
                    std::string& out);

// Keeps what GLib and libgsf log (the CRITICAL and WARNING lines they print on a damaged file)
// off standard error for the rest of the process: a damaged file is reported through the
// caller's error text. Only a fatal error is still printed, since the process ends with it.
// For a program whose standard error is its own report, such as kelvane-cli.
void SilenceLibraryDiagnostics();

} // namespace kelvane
