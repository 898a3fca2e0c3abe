#pragma once
// Runs kelvane-cli for the core tests: its commands in-process with the output caught, or
// the binary itself as a child process with an environment, folder and output files of the
// test's choosing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace kelvane::testing {

struct CliResult {
    int code = -1;
    std::string out;
    std::string err;
};

// The command run in-process, against these settings when given.
inline CliResult RunCli(const std::vector<std::string>& args, SettingsStore* settings = nullptr) {
    std::ostringstream out, err;
    CliResult r;
    r.code = cli::RunCommand(args, out, err, settings);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Appends NAME=value for each of these names the test's own environment sets.
inline void PassEnvironment(std::vector<std::string>& env,
                            std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (const char* v = std::getenv(name))
            env.push_back(std::string(name) + "=" + v);
}

struct CliProcess {
    std::string program;          // the executable; empty: the kelvane-cli of this build
    std::vector<std::string> env; // the child's whole environment
    std::string cwd;              // empty: the test's own folder
    std::string outFile;          // standard output; empty: /dev/null
    std::string errFile;          // standard error
    bool detach = false;          // a new session without a terminal, stdin from /dev/null
    // A file-size limit with SIGXFSZ at its default action, as a shell's "ulimit -f" leaves it.
    std::optional<rlim_t> fileSizeLimit;
};

// code is the exit code when the process exited, else -1.
struct CliProcessResult : CliResult {
    bool exited = false;
    int signal = 0; // the signal that ended it, else 0
};

// Runs the kelvane-cli binary (or p.program) with these arguments; the output files are read, then
// removed.
inline CliProcessResult RunCliProcess(const std::vector<std::string>& args, CliProcess p) {
    std::vector<std::string> argvStore = {p.program.empty() ? KELVANE_CLI_PATH : p.program};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argvStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : p.env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        if (p.detach)
            ::setsid();
        const int o = p.outFile.empty()
                          ? ::open("/dev/null", O_WRONLY)
                          : ::open(p.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(p.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = p.detach ? ::open("/dev/null", O_RDONLY) : 0;
        if (o < 0 || e < 0 || in < 0 || (!p.cwd.empty() && ::chdir(p.cwd.c_str()) != 0))
            ::_exit(126);
        if (p.detach)
            ::dup2(in, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        if (p.fileSizeLimit) {
            ::signal(SIGXFSZ, SIG_DFL);
            struct rlimit limit {};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = *p.fileSizeLimit;
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    CliProcessResult r;
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    r.exited = WIFEXITED(status);
    r.code = r.exited ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    auto take = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        std::error_code ec;
        std::filesystem::remove(file, ec);
        return bytes;
    };
    if (!p.outFile.empty())
        r.out = take(p.outFile);
    r.err = take(p.errFile);
    return r;
}

} // namespace kelvane::testing
