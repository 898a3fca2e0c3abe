/*
 * The constructor starts the child with pipes on its standard input and output and blocks until it
 * prints one line, from which the port is taken. A port of 0 means that the start failed or no
 * such line came, so Running() has to be checked before Address() is used. The input pipe stays
 * open for the object's whole life; the destructor closes it, waits for the child, and kills it if
 * it lingers.
 */
#pragma once
// Starts tests/support/ftp_server.py (Debian's pyftpdlib under /usr/bin/python3) on
// 127.0.0.1 and a free port, and stops it again when the object goes away.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace kelvane::testing {

class FtpServerProcess {
  public:
    // args: extra arguments for the script, e.g. {"--root", dir, "--user", "ann", ...}.
    explicit FtpServerProcess(const std::vector<std::string>& args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        // -u keeps Python from buffering its output, so the port line arrives at once.
        std::vector<std::string> argv = {"/usr/bin/python3", "-u", script()};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (auto& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        // Were this end left open in the child, it would never see end of file on its own input.
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        if (posix_spawn(&pid_, argv[0].c_str(), &fa, nullptr, cargv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        // With this copy closed, fgets() returns instead of waiting forever when the child exits
        // without printing.
        close(out[1]);
        stdin_ = in[1];
        FILE* f = fdopen(out[0], "r");
        char line[128] = {0};
        if (pid_ > 0 && f && fgets(line, sizeof line, f))
            std::sscanf(line, "PORT %d", &port_);
        if (f)
            fclose(f);
    }
    ~FtpServerProcess() {
        if (stdin_ >= 0)
            close(stdin_);
        if (pid_ > 0) {
            // Give it a moment to leave on its own, then make sure.
            for (int i = 0; i < 50; ++i) {
                // At 20 ms a try, 50 tries give the child about a second.
                if (waitpid(pid_, nullptr, WNOHANG) == pid_)
                    return;
                usleep(20000);
            }
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    FtpServerProcess(const FtpServerProcess&) = delete;
    FtpServerProcess& operator=(const FtpServerProcess&) = delete;

    int Port() const { return port_; }
    bool Running() const { return port_ > 0; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    static std::string script() {
        return std::string(KELVANE_SOURCE_DIR) + "/tests/support/ftp_server.py";
    }
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

} // namespace kelvane::testing
