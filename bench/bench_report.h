#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kelvane::bench {

// The console reporter, which also keeps every result so that a summary of figures, growth
// ratios and comparisons can be printed after the last benchmark. Where repetitions were
// run, the median stands for the benchmark; otherwise its one run does.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    using Summary = std::function<void(const SummaryReporter&, std::ostream&)>;
    // Colours only on a terminal, so that a saved log stays plain text.
    explicit SummaryReporter(Summary summary);

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

    // Wall-clock seconds per iteration of family/arg ("BM_Save", 1000000).
    std::optional<double> Seconds(const std::string& family, int64_t arg) const;
    bool Has(const std::string& family) const;
    // A user counter of family/arg.
    std::optional<double> Counter(const std::string& family, int64_t arg,
                                  const std::string& counter) const;

  private:
    struct Result {
        std::string family;
        int64_t arg = 0;
        bool median = false;
        double seconds = 0;
        benchmark::UserCounters counters;
    };
    const Result* Find(const std::string& family, int64_t arg) const;

    Summary summary_;
    std::vector<Result> results_;
};

// Helpers for summary tables.
std::string FormatSeconds(std::optional<double> s);
std::string FormatRatio(std::optional<double> r);
std::string FormatCount(int64_t n); // 1000000 -> "1,000,000"
std::optional<double> Ratio(std::optional<double> a, std::optional<double> b);

// One line of the targets table: a figure, the limit it must stay under (or at), and how
// both are shown.
struct Target {
    enum class Unit { Seconds, Ratio, BytesPerNode };
    std::string what;
    std::optional<double> figure;
    double limit = 0;
    Unit unit = Unit::Seconds;
    bool inclusive = false; // the figure may equal the limit
};

// Prints the targets with their figures and whether each is met ("met", "MISSED", or "-"
// where the figure was not taken, e.g. because of a benchmark filter).
void PrintTargets(std::ostream& os, const std::string& title, const std::vector<Target>& targets);

// The largest growth ratio of a family from one size to the next, over the sizes it ran at.
std::optional<double> WorstGrowth(const SummaryReporter& r, const std::string& family,
                                  const std::vector<int64_t>& sizes);

// Prints, for each family, its time at every size and the ratio from one size to the next
// (ten times the nodes: the ratio says how much longer it took).
void PrintGrowthTable(const SummaryReporter& r, std::ostream& os,
                      const std::vector<std::pair<std::string, std::string>>& families,
                      const std::vector<int64_t>& sizes);

// Reads the benchmark flags from the command line and takes them out of it; false, after
// naming them, when some arguments are not benchmark flags.
bool ReadBenchmarkFlags(int& argc, char** argv);

// Runs the benchmarks the flags chose through a SummaryReporter that prints summary after
// the last one.
void RunWithSummary(SummaryReporter::Summary summary);

// The whole of a benchmark program's main: the flags, the run with its summary, and the
// library's shutdown. Returns the program's exit status.
int RunBenchmarks(int& argc, char** argv, SummaryReporter::Summary summary);

} // namespace kelvane::bench
