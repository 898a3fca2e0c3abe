// Times two commands as whole processes, in turn (A B A B ...), so that a drift of the
// machine's speed during the runs touches both alike, and prints the medians and the median of
// the ratios taken pair by pair.
//   paired_runs RUNS A [ARG ...] --vs B [ARG ...]
// Output, one line: A's median wall seconds, B's, the median of A/B, A's peak memory (KiB, the
// largest of its runs), B's. Each command's standard output and error go to /dev/null; a run
// that fails ends the program with its exit status and a message.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Run {
    double seconds;
    long peakKib;
};

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool RunOnce(char** argv, Run& run) {
    const double start = Now();
    const pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        return false;
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        perror("wait4");
        return false;
    }
    run.seconds = Now() - start;
    run.peakKib = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "paired_runs: %s failed (status %d)\n", argv[0], status);
        return false;
    }
    return true;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    int vs = 0;
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], "--vs") == 0)
            vs = i;
    const int runs = argc > 1 ? std::atoi(argv[1]) : 0;
    if (argc < 5 || runs < 1 || vs < 3 || vs == argc - 1) {
        fprintf(stderr, "usage: paired_runs RUNS A [ARG ...] --vs B [ARG ...]\n");
        return 2;
    }
    argv[vs] = nullptr;
    char** a = argv + 2;
    char** b = argv + vs + 1;
    // One run of each first, not counted: the files and the page cache as the runs find them.
    Run warm{};
    if (!RunOnce(a, warm) || !RunOnce(b, warm))
        return 1;
    std::vector<double> as, bs, ratios;
    long peakA = 0, peakB = 0;
    for (int i = 0; i < runs; ++i) {
        Run ra{}, rb{};
        if (!RunOnce(a, ra) || !RunOnce(b, rb))
            return 1;
        as.push_back(ra.seconds);
        bs.push_back(rb.seconds);
        ratios.push_back(ra.seconds / rb.seconds);
        peakA = std::max(peakA, ra.peakKib);
        peakB = std::max(peakB, rb.peakKib);
    }
    printf("%.4f %.4f %.4f %ld %ld\n", Median(as), Median(bs), Median(ratios), peakA, peakB);
    return 0;
}
