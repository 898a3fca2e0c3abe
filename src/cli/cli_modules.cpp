#include "cli/cli_modules.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "cli/cli_support.h"

namespace kelvane::cli {

namespace {

// The running executable's folder, as the system names it: a link, a relative command name or
// a changed current folder cannot point it elsewhere. Empty when it cannot be read.
std::string ExecutableFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (static_cast<size_t>(n) < buffer.size()) {
            const std::string path(buffer.data(), static_cast<size_t>(n));
            const size_t slash = path.rfind('/');
            if (path.empty() || path.front() != '/' || slash == std::string::npos)
                return {};
            return slash == 0 ? std::string("/") : path.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Joined(const std::string& folder, std::string_view rest) {
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += rest;
    return path;
}

// What loading one module came to: its table, or the line that says why there is none.
template <class Table> struct LoadedModule {
    const Table* table = nullptr;
    std::string failure;
};

template <class Table>
LoadedModule<Table> Load(const std::string& needer, const char* file, const char* entry) {
    LoadedModule<Table> m;
    const std::string folder = ExecutableFolder();
    if (folder.empty()) {
        m.failure = needer + " needs " + file +
                    ", but the program's own folder cannot be read from /proc/self/exe";
        return m;
    }
    // Beside the executable (the build tree, or an installation that keeps them together),
    // then where the install rules put the modules, relative to the program's folder.
    std::vector<std::string> candidates = {Joined(folder, file)};
#ifdef KELVANE_CLI_MODULE_DIR
    candidates.push_back(Joined(Joined(folder, KELVANE_CLI_MODULE_DIR), file));
#endif
    std::string path;
    for (const std::string& c : candidates) {
        if (IsRegularFile(c)) {
            path = c;
            break;
        }
    }
    if (path.empty()) {
        m.failure = needer + " needs " + file + ", which is not installed (looked for";
        for (size_t i = 0; i < candidates.size(); ++i)
            m.failure += (i ? " and " : " ") + candidates[i];
        m.failure += ")";
        return m;
    }
    // Every symbol now, so that a library the module lacks fails here and not midway.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // The loader's message mostly begins with the path again.
        const char* error = ::dlerror();
        std::string_view why = error ? error : "unknown error";
        if (why.substr(0, path.size() + 2) == path + ": ")
            why.remove_prefix(path.size() + 2);
        m.failure = "cannot load " + path + ": " + OneLine(why);
        return m;
    }
    using Entry = const Table* (*)();
    const auto get = reinterpret_cast<Entry>(::dlsym(handle, entry));
    const Table* table = get ? get() : nullptr;
    if (!table) {
        m.failure = path + " is not a module of kelvane-cli (it has no " + entry + ")";
        return m;
    }
    // The version and the size come first, so that nothing else is read from a table of
    // another layout.
    const ModuleHeader& h = table->header;
    const bool sameLayout =
        h.interfaceVersion == kModuleInterfaceVersion && h.tableSize == sizeof(Table);
    if (!sameLayout || h.typesKey != kModuleTypesKey || !h.version ||
        std::strcmp(h.version, kModuleProgramVersion) != 0) {
        m.failure = path + " does not match this kelvane-cli " + kModuleProgramVersion +
                    " (module interface " + std::to_string(h.interfaceVersion) + ", version " +
                    (sameLayout && h.version ? h.version : "unknown") +
                    "); install the program and its modules from one build";
        return m;
    }
    // The module stays loaded: what it started (Qt, libcurl) must not be unmapped under it.
    m.table = table;
    return m;
}

template <class Table>
const Table& Get(const std::string& needer, const char* file, const char* entry) {
    static LoadedModule<Table> slot;
    static std::once_flag once;
    std::call_once(once, [&] { slot = Load<Table>(needer, file, entry); });
    if (!slot.table)
        throw Failure{std::string(kProgram) + ": " + slot.failure};
    return *slot.table;
}

} // namespace

const RenderModule& LoadRenderModule(const std::string& needer) {
    return Get<RenderModule>(needer, kRenderModuleFile, kRenderModuleEntry);
}

const FtpModule& LoadFtpModule(const std::string& needer) {
    return Get<FtpModule>(needer, kFtpModuleFile, kFtpModuleEntry);
}

} // namespace kelvane::cli
