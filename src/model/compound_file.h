#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/storage.h"
#include "model/archive.h"

struct _GsfOutput;
struct _GsfOutfile;

namespace kelvane {

// The root storage of a compound file (Compound File Binary format), held in memory: the
// streams at its root level by name. It is filled from a file or from bytes and written out
// as a whole; storages below the root are not kept.
class CompoundFileStorage : public Storage {
  public:
    CompoundFileStorage();
    ~CompoundFileStorage() override;
    CompoundFileStorage(const CompoundFileStorage&) = delete;
    CompoundFileStorage& operator=(const CompoundFileStorage&) = delete;

    bool WriteStream(const std::string& name, std::string bytes) override;
    std::optional<std::string> ReadStream(const std::string& name) const override;

    // The stream's bytes without copying them, or nullptr.
    const std::string* FindStream(const std::string& name) const;
    std::vector<std::string> StreamNames() const;
    bool RemoveStream(const std::string& name);
    void Clear();

    // Replaces the content with every root-level stream of the compound file in `bytes`.
    // A file that is not a compound file, or one that is damaged, fails with a message in
    // `error` and leaves the content empty.
    bool LoadFromBytes(std::string_view bytes, std::string& error);
    // The same from the file at path, read a piece at a time: memory follows what the
    // streams hold, not the file's length.
    bool LoadFromFile(const std::string& path, std::string& error);
    // The same, but the stream `keepOpen` is not read: it stays open in the file, to be read
    // a piece at a time through KeptStream, so that memory holds only a piece of it.
    bool LoadFromFile(const std::string& path, std::string& error, const std::string& keepOpen);
    // The stream kept open by the last load, or nullptr when the file has none of that name.
    // Its reads throw ArchiveError when the file cannot give the bytes.
    ArchiveSource* KeptStream();
    uint64_t KeptStreamSize() const;

    // The complete compound file.
    bool SaveToBytes(std::string& out, std::string& error) const;
    // Writes the compound file through an AtomicFile (base/atomic_file.h): on any failure a
    // file already at `path` is left exactly as it was.
    bool SaveToFile(const std::string& path, std::string& error) const;

  private:
    bool Load(const std::string& path, std::string& error, const std::string* keepOpen);
    std::map<std::string, std::string> streams_;
    struct Kept;
    std::unique_ptr<Kept> kept_;
};

// Writes a compound file straight into its file, through an AtomicFile (base/atomic_file.h):
// no copy of the file is built in memory. Streams are written whole (WriteStream) or a piece
// at a time (BeginStream, AppendToStream, EndStream); a whole stream written while a streamed
// one is open follows when that one ends. Finish completes the file and renames it over the
// target; without Finish, or after any failure, the target stays as it was.
class CompoundFileWriter : public Storage {
  public:
    CompoundFileWriter();
    ~CompoundFileWriter() override;
    CompoundFileWriter(const CompoundFileWriter&) = delete;
    CompoundFileWriter& operator=(const CompoundFileWriter&) = delete;

    bool Open(const std::string& path, std::string& error);

    bool WriteStream(const std::string& name, std::string bytes) override;
    // What this writer holds of a stream: nothing, since it keeps no stream once written.
    std::optional<std::string> ReadStream(const std::string& name) const override;

    bool BeginStream(const std::string& name);
    bool AppendToStream(std::string_view bytes);
    bool EndStream();
    bool StreamOpen() const { return child_ != nullptr; }

    bool Finish(std::string& error);
    // The reason of the first failure, for the calls that return only false.
    const std::string& Error() const { return error_; }

  private:
    bool Fail(const std::string& what, int err);
    bool PutWhole(const std::string& name, const std::string& bytes);
    void Close();

    struct File;
    std::unique_ptr<File> file_;
    _GsfOutput* sink_ = nullptr;
    _GsfOutfile* root_ = nullptr;
    _GsfOutput* child_ = nullptr;
    std::map<std::string, std::string> pending_;
    std::string error_;
};

// True when `path` names a regular file that begins with the compound-file signature (any
// document, open or not). False when it does not, or cannot be read.
bool IsCompoundFile(const std::string& path);

// The first maxBytes bytes (fewer when the stream is shorter) of the root-level stream `name`
// of the compound file at path, read without the rest of the file. False when the file or
// the stream cannot be read.
bool ReadStreamHead(const std::string& path, const std::string& name, size_t maxBytes,
                    std::string& out);

} // namespace kelvane
