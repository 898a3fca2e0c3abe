#include "model/compound_file.h"

#include <fcntl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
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

namespace kelvane {

namespace {

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// A directory entry holds at most 31 UTF-16 characters and the terminator.
constexpr size_t kMaxStreamName = 31;
constexpr size_t kReadChunk = 1 << 20;

void InitGsf() {
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // A damaged file is reported through the caller's error text; libgsf's own notes
        // on what it found would only go to the terminal.
        g_log_set_handler(
            "libgsf:msole",
            static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                        G_LOG_LEVEL_INFO),
            [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    });
}

// Owns one GObject reference.
template <typename T> class GRef {
  public:
    explicit GRef(T* p = nullptr) : p_(p) {}
    ~GRef() {
        if (p_)
            g_object_unref(p_);
    }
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
    return bytes.size() >= sizeof kSignature &&
           std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

// Reads the whole stream into `out`, refusing sizes the file cannot hold.
bool ReadWholeInput(GsfInput* input, size_t limit, std::string& out) {
    gsf_off_t size = gsf_input_size(input);
    if (size < 0 || static_cast<uint64_t>(size) > limit)
        return false;
    out.clear();
    out.reserve(static_cast<size_t>(size));
    PreferLargePages(out.data(), out.capacity());
    out.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < out.size()) {
        size_t n = std::min(kReadChunk, out.size() - done);
        if (!gsf_input_read(input, n, reinterpret_cast<guint8*>(out.data() + done)))
            return false;
        done += n;
    }
    return true;
}

} // namespace

bool CompoundFileStorage::WriteStream(const std::string& name, std::string bytes) {
    if (name.empty() || name.size() > kMaxStreamName || name.find('\0') != std::string::npos ||
        name.find('/') != std::string::npos)
        return false;
    streams_[name] = std::move(bytes);
    return true;
}

std::optional<std::string> CompoundFileStorage::ReadStream(const std::string& name) const {
    auto it = streams_.find(name);
    if (it == streams_.end())
        return std::nullopt;
    return it->second;
}

const std::string* CompoundFileStorage::FindStream(const std::string& name) const {
    auto it = streams_.find(name);
    return it == streams_.end() ? nullptr : &it->second;
}

std::vector<std::string> CompoundFileStorage::StreamNames() const {
    std::vector<std::string> names;
    names.reserve(streams_.size());
    for (const auto& [name, bytes] : streams_)
        names.push_back(name);
    return names;
}

bool CompoundFileStorage::RemoveStream(const std::string& name) {
    return streams_.erase(name) > 0;
}

bool CompoundFileStorage::LoadFromBytes(std::string_view bytes, std::string& error) {
    InitGsf();
    streams_.clear();
    if (!HasSignature(bytes)) {
        error = "the file is not a compound file";
        return false;
    }
    GRef<GsfInput> input(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()),
                                              static_cast<gsf_off_t>(bytes.size()), FALSE));
    if (!input) {
        error = "the file cannot be read";
        return false;
    }
    GError* gerr = nullptr;
    GRef<GsfInfile> root(gsf_infile_msole_new(input.get(), &gerr));
    if (!root) {
        error = "the compound file is damaged";
        if (gerr && gerr->message)
            error += std::string(" (") + gerr->message + ")";
        if (gerr)
            g_error_free(gerr);
        return false;
    }
    if (gerr)
        g_error_free(gerr);

    std::map<std::string, std::string> loaded;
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
        const char* name = gsf_input_name(child.get());
        if (!name)
            continue;
        std::string data;
        if (!ReadWholeInput(child.get(), bytes.size(), data)) {
            error = std::string("the compound file is damaged (the stream \"") + name +
                    "\" cannot be read)";
            return false;
        }
        loaded.emplace(name, std::move(data));
    }
    streams_ = std::move(loaded);
    return true;
}

bool IsCompoundFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    char head[sizeof kSignature];
    bool yes = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const ssize_t n = ::read(fd, head, sizeof head);
        yes = n == static_cast<ssize_t>(sizeof head) && HasSignature({head, sizeof head});
    }
    ::close(fd);
    return yes;
}

bool CompoundFileStorage::LoadFromFile(const std::string& path, std::string& error) {
    streams_.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "the file cannot be opened: " + ErrnoText(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = "the file cannot be read: " + ErrnoText(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "the path names a folder, not a file"
                                    : "the path does not name a regular file";
        ::close(fd);
        return false;
    }
    // The read fills the buffer, so it is not cleared first (for a large document that
    // would be one more pass over as many bytes as the file holds).
    const size_t size = static_cast<size_t>(st.st_size);
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[size > 0 ? size : 1]);
    if (!bytes) {
        error = "the file is too large to be read";
        ::close(fd);
        return false;
    }
    PreferLargePages(bytes.get(), size);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, bytes.get() + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = "the file cannot be read: " + ErrnoText(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break; // the file shrank while it was read
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return LoadFromBytes(std::string_view(bytes.get(), done), error);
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
        GRef<GsfOutfile> root(gsf_outfile_msole_new(sink.get()));
        if (!root) {
            error = "the compound file cannot be built in memory";
            return false;
        }
        for (const auto& [name, bytes] : streams) {
            GRef<GsfOutput> child(gsf_outfile_new_child(root.get(), name.c_str(), FALSE));
            if (!child) {
                ok = false;
                break;
            }
            if (!bytes.empty() && !gsf_output_write(child.get(), bytes.size(),
                                                    reinterpret_cast<const guint8*>(bytes.data())))
                ok = false;
            if (!gsf_output_close(child.get()))
                ok = false;
            if (!ok)
                break;
        }
        if (!gsf_output_close(GSF_OUTPUT(root.get())))
            ok = false;
    }
    if (!ok) {
        error = "the compound file cannot be built in memory";
        return false;
    }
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
            out.assign(bytes);
            return true;
        },
        error);
}

bool CompoundFileStorage::SaveToFile(const std::string& path, std::string& error) const {
    return BuildCompoundFile(
        streams_, [&](std::string_view bytes) { return WriteFileAtomically(path, bytes, error); },
        error);
}

} // namespace kelvane
