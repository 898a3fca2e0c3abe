/*
 * Reads and writes compound files through libgsf, holding their root-level streams as a map from
 * name to bytes. Loading checks the signature, opens the root storage and collects the streams in
 * a local map that becomes streams_ only on success; one named stream can stay open as a
 * FileStream, read piece by piece. SaveToBytes builds the file in memory, while SaveToFile goes
 * through CompoundFileWriter, which writes into an AtomicFile's temporary file. The writer needs
 * Open first, then whole streams or BeginStream, AppendToStream and EndStream, and Finish last to
 * commit.
 */
#include "model/compound_file.h"

#include <fcntl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>

#include "base/atomic_file.h"
#include "model/large_pages.h"
#include "model/library_log.h"

namespace kelvane {

namespace {

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// A directory entry holds at most 31 UTF-16 characters and the terminator.
constexpr size_t kMaxStreamName = 31;
// Streams are read in pieces that stay in the cache between the read and the use.
constexpr size_t kReadChunk = 256 << 10;

void InitGsf() {
    // Each path into libgsf passes here first; call_once keeps the setup to a single run even when
    // several threads load and save.
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        DropLibgsfNotes();
    });
}

// Owns one GObject reference.
template <typename T> class GRef {
  public:
    // Takes over the caller's reference without adding one, so a borrowed object needs
    // g_object_ref first, as in FileStream's constructor.
    explicit GRef(T* p = nullptr) : p_(p) {}
    ~GRef() {
        if (p_)
            g_object_unref(p_);
    }
    // A copy would share one reference and release it twice.
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

  private:
    T* p_;
};

std::string ErrnoText(int err) {
    return std::strerror(err);
}

bool HasSignature(std::string_view bytes) {
    // The length is tested first, so memcmp never reads past the end of a short range.
    return bytes.size() >= sizeof kSignature &&
           std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

// Reads the whole stream into `out` a piece at a time, refusing sizes the file cannot hold.
// The string grows with what was read, so memory follows the stream's content.
bool ReadWholeInput(GsfInput* input, size_t limit, std::string& out) {
    // The size is what the file states, and a damaged file may state anything; it is checked
    // before reserve so that a false one cannot ask for a huge allocation.
    gsf_off_t size = gsf_input_size(input);
    if (size < 0 || static_cast<uint64_t>(size) > limit)
        return false;
    out.clear();
    out.reserve(static_cast<size_t>(size));
    size_t done = 0;
    while (done < static_cast<size_t>(size)) {
        // A stream of 600 KiB is read as pieces of 256, 256 and 88 KiB.
        const size_t n = std::min(kReadChunk, static_cast<size_t>(size) - done);
        out.resize(done + n);
        if (!gsf_input_read(input, n, reinterpret_cast<guint8*>(out.data() + done)))
            return false;
        done += n;
    }
    return true;
}

// Opens the compound file of `input`; fails with the load's messages.
GsfInfile* OpenCompoundFile(GsfInput* input, std::string& error) {
    // Returns a reference the caller owns, or null with error set.
    GError* gerr = nullptr;
    GsfInfile* root = gsf_infile_msole_new(input, &gerr);
    if (!root) {
        error = "the compound file is damaged";
        if (gerr && gerr->message)
            error += std::string(" (") + gerr->message + ")";
    }
    // Freed only after its message has been copied into error.
    if (gerr)
        g_error_free(gerr);
    return root;
}

// A root-level stream left open in its file and read a piece at a time.
class FileStream : public ArchiveSource {
  public:
    FileStream(GsfInfile* root, GsfInput* child, std::string name)
        : root_(root), child_(child), name_(std::move(name)),
          left_(static_cast<uint64_t>(gsf_input_size(child))) {
        // The caller's GRefs drop their references when the load ends, so the stream takes its own
        // to stay readable afterwards.
        g_object_ref(root);
        g_object_ref(child);
    }
    size_t Read(char* to, size_t n) override {
        // The request is cut to what is left, so reading at the end gives 0. With left_ at 10 and
        // n at 64, 10 bytes are read and left_ becomes 0.
        n = static_cast<size_t>(std::min<uint64_t>(n, left_));
        if (n == 0)
            return 0;
        if (!gsf_input_read(child_.get(), n, reinterpret_cast<guint8*>(to)))
            throw ArchiveError("the compound file is damaged (the stream \"" + name_ +
                               "\" cannot be read)");
        left_ -= n;
        return n;
    }
    // The full length of the stream, however much Read has already taken.
    uint64_t Size() const { return static_cast<uint64_t>(gsf_input_size(child_.get())); }

  private:
    // Declared before child_ and so released after it.
    GRef<GsfInfile> root_; // the child reads through it
    GRef<GsfInput> child_;
    std::string name_;
    uint64_t left_;
};

// Every stream at the root level of the compound file in `input`, whose file is `limit`
// bytes long; the stream named keepOpen (if any) is left open in `kept` instead.
bool ReadRootStreams(GsfInput* input, size_t limit, std::map<std::string, std::string>& loaded,
                     std::string& error, const std::string* keepOpen = nullptr,
                     std::unique_ptr<FileStream>* kept = nullptr) {
    // On failure loaded may already hold some of the streams, which is why the callers pass a
    // local map and not streams_.
    GRef<GsfInfile> root(OpenCompoundFile(input, error));
    if (!root)
        return false;
    int count = gsf_infile_num_children(root.get());
    for (int i = 0; i < count; ++i) {
        GRef<GsfInput> child(gsf_infile_child_by_index(root.get(), i));
        if (!child) {
            error = "the compound file is damaged (an entry of its root storage cannot be read)";
            return false;
        }
        // Storages below the root are not part of the document.
        if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0)
            continue;
        // An entry without a name has no key in the map and is passed over.
        const char* name = gsf_input_name(child.get());
        if (!name)
            continue;
        const std::string damaged = std::string("the compound file is damaged (the stream \"") +
                                    name + "\" cannot be read)";
        // kept must be given whenever keepOpen is. Only the first stream of that name stays open;
        // a second one would be read into loaded like the others.
        if (keepOpen && *keepOpen == name && !*kept) {
            // ReadWholeInput is not called for this stream, so its size is checked here, before
            // FileStream casts it to an unsigned value.
            const gsf_off_t size = gsf_input_size(child.get());
            if (size < 0 || static_cast<uint64_t>(size) > limit) {
                error = damaged;
                return false;
            }
            *kept = std::make_unique<FileStream>(root.get(), child.get(), name);
            continue;
        }
        std::string data;
        if (!ReadWholeInput(child.get(), limit, data)) {
            error = damaged;
            return false;
        }
        // emplace keeps the first of two streams that carry the same name.
        loaded.emplace(name, std::move(data));
    }
    return true;
}

// The regular file at path, opened for reading through libgsf, which reads it a piece at a
// time as the compound file's structures and streams are looked at: nothing is read for
// the parts of the file that no stream uses. size receives the file's length.
GsfInput* OpenFileInput(const std::string& path, size_t& size, std::string& error) {
    // The checks and the later reading share one descriptor, so the file whose type and signature
    // were looked at is the one libgsf reads, even if the path is replaced meanwhile.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "the file cannot be opened: " + ErrnoText(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = "the file cannot be read: " + ErrnoText(errno);
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "the path names a folder, not a file"
                                    : "the path does not name a regular file";
        ::close(fd);
        return nullptr;
    }
    size = static_cast<size_t>(st.st_size);
    char head[sizeof kSignature];
    ssize_t n;
    // pread leaves the file offset at 0, where the stream made from fd below has to start.
    do
        n = ::pread(fd, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        error = "the file cannot be read: " + ErrnoText(errno);
        ::close(fd);
        return nullptr;
    }
    // A file shorter than the signature, an empty one included, is refused here too.
    if (!HasSignature(std::string_view(head, static_cast<size_t>(n)))) {
        error = "the file is not a compound file";
        ::close(fd);
        return nullptr;
    }
    // Once fdopen succeeds the FILE owns fd, so from then on fclose releases it and close must
    // not.
    FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        error = "the file cannot be read: " + ErrnoText(errno);
        ::close(fd);
        return nullptr;
    }
    // FALSE means the FILE is not kept open: the input closes it when it goes. Only when no input
    // was made is it closed here.
    GsfInput* input = gsf_input_stdio_new_FILE(path.c_str(), file, FALSE);
    if (!input) {
        std::fclose(file);
        error = "the file cannot be read";
    }
    return input;
}

} // namespace

bool CompoundFileStorage::WriteStream(const std::string& name, std::string bytes) {
    // The length is counted in bytes. A UTF-8 name never has more UTF-16 units than bytes, so a
    // name that passes fits a directory entry. A zero byte would cut the name short where it is
    // passed on as a C string.
    if (name.empty() || name.size() > kMaxStreamName || name.find('\0') != std::string::npos ||
        name.find('/') != std::string::npos)
        return false;
    // An existing stream of this name is replaced.
    streams_[name] = std::move(bytes);
    return true;
}

std::optional<std::string> CompoundFileStorage::ReadStream(const std::string& name) const {
    // A stream that Load left open is not in the map, so it is reported as absent.
    auto it = streams_.find(name);
    if (it == streams_.end())
        return std::nullopt;
    return it->second;
}

const std::string* CompoundFileStorage::FindStream(const std::string& name) const {
    // Points into the map instead of copying. Adding other streams leaves the address valid;
    // removing this one, loading again or clearing ends it.
    auto it = streams_.find(name);
    return it == streams_.end() ? nullptr : &it->second;
}

std::vector<std::string> CompoundFileStorage::StreamNames() const {
    std::vector<std::string> names;
    names.reserve(streams_.size());
    // The names come out in the map's sorted order.
    for (const auto& [name, bytes] : streams_)
        names.push_back(name);
    return names;
}

bool CompoundFileStorage::RemoveStream(const std::string& name) {
    return streams_.erase(name) > 0;
}

bool CompoundFileStorage::LoadFromBytes(std::string_view bytes, std::string& error) {
    InitGsf();
    // Cleared before any check, so a failed load leaves the storage empty and not with the streams
    // of the file before.
    streams_.clear();
    kept_.reset();
    if (!HasSignature(bytes)) {
        error = "the file is not a compound file";
        return false;
    }
    // FALSE leaves the bytes with the caller: the input reads them in place, and they need to last
    // only for this call, since the streams are copied out.
    GRef<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()),
                                              static_cast<gsf_off_t>(bytes.size()), FALSE));
    if (!input) {
        error = "the file cannot be read";
        return false;
    }
    std::map<std::string, std::string> loaded;
    if (!ReadRootStreams(input.get(), bytes.size(), loaded, error))
        return false;
    streams_ = std::move(loaded);
    return true;
}

bool IsCompoundFile(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; S_ISREG then turns such
    // a path away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    char head[sizeof kSignature];
    bool yes = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // A short file or a failed read gives another count, so a partly filled head is never
        // compared.
        const ssize_t n = ::read(fd, head, sizeof head);
        yes = n == static_cast<ssize_t>(sizeof head) && HasSignature({head, sizeof head});
    }
    ::close(fd);
    return yes;
}

// Wraps FileStream, a type local to these definitions. The storage's constructor and destructor
// follow it because destroying kept_ needs Kept to be complete.
struct CompoundFileStorage::Kept {
    std::unique_ptr<FileStream> stream;
};

CompoundFileStorage::CompoundFileStorage() = default;
CompoundFileStorage::~CompoundFileStorage() = default;

bool CompoundFileStorage::LoadFromFile(const std::string& path, std::string& error) {
    return Load(path, error, nullptr);
}

bool CompoundFileStorage::LoadFromFile(const std::string& path, std::string& error,
                                       const std::string& keepOpen) {
    return Load(path, error, &keepOpen);
}

bool CompoundFileStorage::Load(const std::string& path, std::string& error,
                               const std::string* keepOpen) {
    InitGsf();
    // As in LoadFromBytes, the old contents go first, whether or not the new file can be read.
    streams_.clear();
    kept_.reset();
    size_t size = 0;
    GRef<GsfInput> input(OpenFileInput(path, size, error));
    if (!input)
        return false;
    std::map<std::string, std::string> loaded;
    std::unique_ptr<FileStream> kept;
    if (!ReadRootStreams(input.get(), size, loaded, error, keepOpen, &kept))
        return false;
    // kept can still be null when keepOpen was given: the root may have no stream of that name.
    // The load succeeds all the same, and KeptStream then returns null.
    streams_ = std::move(loaded);
    if (kept)
        kept_ = std::make_unique<Kept>(Kept{std::move(kept)});
    return true;
}

void CompoundFileStorage::Clear() {
    streams_.clear();
    kept_.reset();
}

ArchiveSource* CompoundFileStorage::KeptStream() {
    // The storage keeps ownership, so the pointer ends with Clear, another load or the storage
    // itself. Repeated calls give the same stream, which goes on from where the last read stopped.
    return kept_ ? kept_->stream.get() : nullptr;
}

uint64_t CompoundFileStorage::KeptStreamSize() const {
    return kept_ ? kept_->stream->Size() : 0;
}

bool ReadStreamHead(const std::string& path, const std::string& name, size_t maxBytes,
                    std::string& out) {
    // Opens the file anew and reads only the wanted stream. The reason for a failure is dropped,
    // and out is empty whenever the result is false.
    InitGsf();
    out.clear();
    size_t size = 0;
    std::string error;
    GRef<GsfInput> input(OpenFileInput(path, size, error));
    if (!input)
        return false;
    GRef<GsfInfile> root(OpenCompoundFile(input.get(), error));
    if (!root)
        return false;
    GRef<GsfInput> child(gsf_infile_child_by_name(root.get(), name.c_str()));
    if (!child ||
        (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0))
        return false;
    const gsf_off_t streamSize = gsf_input_size(child.get());
    if (streamSize < 0)
        return false;
    // maxBytes bounds the allocation whatever size the file states. A stream of 40 bytes with
    // maxBytes at 512 gives 40 bytes.
    const size_t n = std::min(maxBytes, static_cast<size_t>(streamSize));
    out.resize(n);
    if (n > 0 && !gsf_input_read(child.get(), n, reinterpret_cast<guint8*>(out.data()))) {
        out.clear();
        return false;
    }
    return true;
}

namespace {

// Builds the compound file of `streams` in memory and hands its bytes to `use` while they
// are still held, so that saving writes them out without a copy of their own.
bool BuildCompoundFile(const std::map<std::string, std::string>& streams,
                       const std::function<bool(std::string_view)>& use, std::string& error) {
    InitGsf();
    GRef<GsfOutput> sink(gsf_output_memory_new());
    if (!sink) {
        error = "the compound file cannot be built in memory";
        return false;
    }
    bool ok = true;
    {
        // This scope lets root go before the sink's bytes are fetched.
        GRef<GsfOutfile> root(gsf_outfile_msole_new(sink.get()));
        if (!root) {
            error = "the compound file cannot be built in memory";
            return false;
        }
        for (const auto& [name, bytes] : streams) {
            // FALSE asks for a stream and not a nested storage.
            GRef<GsfOutput> child(gsf_outfile_new_child(root.get(), name.c_str(), FALSE));
            if (!child) {
                ok = false;
                break;
            }
            // An empty stream is created without a write. After a failed write the child is still
            // closed, and either failure ends the loop.
            if (!bytes.empty() && !gsf_output_write(child.get(), bytes.size(),
                                                    reinterpret_cast<const guint8*>(bytes.data())))
                ok = false;
            if (!gsf_output_close(child.get()))
                ok = false;
            if (!ok)
                break;
        }
        // Closed after a failed stream too. On success this completes the file's tables, so the
        // sink's bytes form a whole compound file only from here on.
        if (!gsf_output_close(GSF_OUTPUT(root.get())))
            ok = false;
    }
    if (!ok) {
        error = "the compound file cannot be built in memory";
        return false;
    }
    // The bytes belong to the sink, so use must be done with its view when it returns.
    const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
    gsf_off_t size = gsf_output_size(sink.get());
    if (!data || size <= 0) {
        error = "the compound file cannot be built in memory";
        return false;
    }
    const bool used =
        use(std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(size)));
    if (!gsf_output_is_closed(sink.get()))
        gsf_output_close(sink.get());
    return used;
}

} // namespace

bool CompoundFileStorage::SaveToBytes(std::string& out, std::string& error) const {
    return BuildCompoundFile(
        streams_,
        [&](std::string_view bytes) {
            // Reached only once the file is built, so on failure out keeps what it held.
            out.assign(bytes);
            return true;
        },
        error);
}

bool CompoundFileStorage::SaveToFile(const std::string& path, std::string& error) const {
    CompoundFileWriter writer;
    if (!writer.Open(path, error))
        return false;
    // Only the streams in the map are written; one that Load left open is not among them.
    for (const auto& [name, bytes] : streams_) {
        if (!writer.WriteStream(name, bytes)) {
            error = writer.Error();
            return false;
        }
    }
    return writer.Finish(error);
}

// --- CompoundFileWriter ------------------------------------------------------------------

struct CompoundFileWriter::File {
    AtomicFile file;
};

CompoundFileWriter::CompoundFileWriter() = default;

CompoundFileWriter::~CompoundFileWriter() {
    Close();
}

void CompoundFileWriter::Close() {
    // The objects are closed from the inside out, since the child writes through the root and the
    // root through the sink. Each pointer becomes null, so a second call, such as the destructor's
    // after Finish, does nothing.
    if (child_) {
        gsf_output_close(child_);
        g_object_unref(child_);
        child_ = nullptr;
    }
    if (root_) {
        if (!gsf_output_is_closed(GSF_OUTPUT(root_)))
            gsf_output_close(GSF_OUTPUT(root_));
        g_object_unref(root_);
        root_ = nullptr;
    }
    if (sink_) {
        if (!gsf_output_is_closed(sink_))
            gsf_output_close(sink_);
        g_object_unref(sink_);
        sink_ = nullptr;
    }
}

bool CompoundFileWriter::Fail(const std::string& what, int err) {
    // Only the first failure's text is kept, as later ones tend to follow from it. An err of 0 is
    // reported as EIO, because a libgsf call can fail without setting errno.
    if (error_.empty())
        error_ = what + ": " + ErrnoText(err != 0 ? err : EIO);
    // libgsf lets go of its descriptor before the temporary file is abandoned. With root_ null
    // afterwards, later writes are refused.
    Close();
    if (file_)
        file_->file.Abandon();
    return false;
}

bool CompoundFileWriter::Open(const std::string& path, std::string& error) {
    InitGsf();
    // A writer can be opened again: objects, error text and waiting streams of an earlier use are
    // dropped first.
    Close();
    error_.clear();
    pending_.clear();
    file_ = std::make_unique<File>();
    if (!file_->file.Open(path, error))
        return false;
    // libgsf writes through a stream of its own over a second descriptor of the temporary
    // file; the AtomicFile flushes and renames the file once libgsf has closed it.
    const int fd = ::dup(file_->file.Descriptor());
    FILE* stream = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!stream) {
        // Saved before close, which may change errno.
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        Fail("the file cannot be written", err);
        error = error_;
        return false;
    }
    // FALSE hands the closing of stream to the sink; without a sink it is closed here.
    sink_ = gsf_output_stdio_new_FILE(file_->file.TemporaryPath().c_str(), stream, FALSE);
    if (!sink_) {
        std::fclose(stream);
        Fail("the file cannot be written", EIO);
        error = error_;
        return false;
    }
    root_ = gsf_outfile_msole_new(sink_);
    if (!root_) {
        Fail("the compound file cannot be started", EIO);
        error = error_;
        return false;
    }
    return true;
}

std::optional<std::string> CompoundFileWriter::ReadStream(const std::string&) const {
    // Streams go out to the file and are not held for reading, so the answer is always none.
    return std::nullopt;
}

bool CompoundFileWriter::PutWhole(const std::string& name, const std::string& bytes) {
    if (!BeginStream(name))
        return false;
    if (!AppendToStream(bytes))
        return false;
    return EndStream();
}

bool CompoundFileWriter::WriteStream(const std::string& name, std::string bytes) {
    if (name.empty() || name.size() > kMaxStreamName || name.find('\0') != std::string::npos ||
        name.find('/') != std::string::npos)
        return false;
    if (!root_)
        return false;
    // The writer has one open stream at a time, so a whole stream that arrives meanwhile waits in
    // pending_, a later one of the same name replacing it. True then means only that it was
    // accepted; a failure to write it shows in EndStream.
    if (child_) {
        pending_[name] = std::move(bytes);
        return true;
    }
    return PutWhole(name, bytes);
}

bool CompoundFileWriter::BeginStream(const std::string& name) {
    // Refused without an error text when the writer is not open or another stream has not been
    // ended.
    if (!root_ || child_)
        return false;
    // Cleared so that a value left by an unrelated call is not reported as the cause.
    errno = 0;
    child_ = gsf_outfile_new_child(root_, name.c_str(), FALSE);
    if (!child_)
        return Fail("the stream \"" + name + "\" cannot be written", errno);
    return true;
}

bool CompoundFileWriter::AppendToStream(std::string_view bytes) {
    if (!child_)
        return false;
    errno = 0;
    // An empty piece is skipped and counts as written.
    if (!bytes.empty() &&
        !gsf_output_write(child_, bytes.size(), reinterpret_cast<const guint8*>(bytes.data())))
        return Fail("the file cannot be written", errno);
    if (file_)
        file_->file.StartWriteback();
    return true;
}

bool CompoundFileWriter::EndStream() {
    if (!child_)
        return false;
    errno = 0;
    const bool closed = gsf_output_close(child_);
    // Saved before the unref, which may change errno.
    const int err = errno;
    g_object_unref(child_);
    // Must be null before the waiting streams are written, because PutWhole calls BeginStream,
    // which refuses while a child is set.
    child_ = nullptr;
    if (!closed)
        return Fail("the file cannot be written", err);
    // Whole streams that came while this one was open.
    std::map<std::string, std::string> pending;
    // PutWhole ends in EndStream again. With the waiting streams swapped out first, that inner
    // call finds pending_ empty and returns; otherwise it would start on the same streams again.
    pending.swap(pending_);
    // If B and C arrived while A was open, ending A writes B and then C, in name order.
    for (const auto& [name, bytes] : pending)
        if (!PutWhole(name, bytes))
            return false;
    return true;
}

bool CompoundFileWriter::Finish(std::string& error) {
    // A stream still open may lack part of its data, so the file is given up and not committed.
    if (!root_ || child_) {
        if (error_.empty())
            error_ = child_ ? "a stream of the compound file was not ended"
                            : "the compound file cannot be written";
        // error_ is set by now, so Fail keeps its text and only closes the objects and abandons
        // the temporary file.
        Fail(error_, 0);
        error = error_;
        return false;
    }
    errno = 0;
    // Closing the root still writes to the file, so a full disk can show up as late as this.
    bool ok = gsf_output_close(GSF_OUTPUT(root_));
    int err = errno;
    // The root may close its sink itself.
    if (ok && !gsf_output_is_closed(sink_)) {
        errno = 0;
        ok = gsf_output_close(sink_);
        err = errno;
    }
    // An error recorded on the sink counts even when the closing calls reported success.
    if (ok && gsf_output_error(sink_))
        ok = false;
    if (!ok) {
        Fail("the file cannot be written", err);
        error = error_;
        return false;
    }
    // The libgsf objects go before Commit, so nothing else has the temporary file open for writing
    // when it takes its final name.
    Close();
    if (!file_->file.Commit(error))
        return false;
    return true;
}

} // namespace kelvane
