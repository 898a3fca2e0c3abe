/*
 * Collects benchmark results while they are printed to the console and turns them into summary
 * tables after the last run. The library calls ReportRuns as results arrive and Finalize at the
 * end, which hands the reporter to the summary callback. The callback looks figures up by family
 * and argument and passes them to the formatting and table functions. A figure that was not taken
 * travels as an empty optional from the lookup through Ratio to a printed dash, so a filtered run
 * needs no special handling.
 */
#include "bench_report.h"

#include <unistd.h>

#include <cstdio>
#include <iomanip>

namespace kelvane::bench {

SummaryReporter::SummaryReporter(Summary summary)
    : benchmark::ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular),
      summary_(std::move(summary)) {}

bool SummaryReporter::Has(const std::string& family) const {
    for (const Result& r : results_)
        if (r.family == family)
            return true;
    return false;
}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // A failed run leaves no result, so its lookups come back empty rather than with a
        // misleading time.
        if (run.error_occurred)
            continue;
        // With repetitions the library also reports aggregates such as the mean and the standard
        // deviation; keeping those would let Find mistake them for single runs.
        const bool aggregate = run.run_type == Run::RT_Aggregate;
        if (aggregate && run.aggregate_name != "median")
            continue;
        Result r;
        r.family = run.run_name.function_name;
        // The arguments arrive as text. stoll reads the leading number, so "1000/8" is stored as
        // 1000; text without a number, or one out of range, is stored as 0, like a benchmark
        // without arguments.
        try {
            r.arg = run.run_name.args.empty() ? 0 : std::stoll(run.run_name.args);
        } catch (const std::exception&) {
            r.arg = 0;
        }
        r.median = aggregate;
        // The adjusted time is per iteration in the run's own unit, and the multiplier is that
        // unit's count per second: 250 ms / 1000 = 0.25 s.
        r.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        r.counters = run.counters;
        results_.push_back(std::move(r));
    }
}

const SummaryReporter::Result* SummaryReporter::Find(const std::string& family, int64_t arg) const {
    // The median of repetitions wins over the single runs it was made from.
    const Result* single = nullptr;
    // The scan goes on after a single run is found, because the median is reported after the runs
    // it summarises. The returned pointer refers into results_ and holds only until the next
    // push_back.
    for (const Result& r : results_) {
        if (r.family != family || r.arg != arg)
            continue;
        if (r.median)
            return &r;
        if (!single)
            single = &r;
    }
    return single;
}

std::optional<double> SummaryReporter::Seconds(const std::string& family, int64_t arg) const {
    const Result* r = Find(family, arg);
    if (!r)
        return std::nullopt;
    return r->seconds;
}

std::optional<double> SummaryReporter::Counter(const std::string& family, int64_t arg,
                                               const std::string& counter) const {
    const Result* r = Find(family, arg);
    if (!r)
        return std::nullopt;
    auto it = r->counters.find(counter);
    if (it == r->counters.end())
        return std::nullopt;
    return it->second.value;
}

void SummaryReporter::Finalize() {
    ConsoleReporter::Finalize();
    // The base class finishes its own output first, so the summary comes last. With no stored
    // results the callback is not called at all.
    if (summary_ && !results_.empty()) {
        std::ostream& os = GetOutputStream();
        os << "\n";
        summary_(*this, os);
        os << std::flush;
    }
}

std::string FormatSeconds(std::optional<double> s) {
    if (!s)
        return "-";
    char buf[32];
    // The largest unit that gives at least 1 is chosen: 0.0025 s fails the first test, passes the
    // second and prints as "2.50 ms".
    if (*s >= 1.0)
        std::snprintf(buf, sizeof buf, "%.3f s", *s);
    else if (*s >= 1e-3)
        std::snprintf(buf, sizeof buf, "%.2f ms", *s * 1e3);
    else if (*s >= 1e-6)
        std::snprintf(buf, sizeof buf, "%.1f us", *s * 1e6);
    else
        std::snprintf(buf, sizeof buf, "%.1f ns", *s * 1e9);
    return buf;
}

std::string FormatRatio(std::optional<double> r) {
    if (!r)
        return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", *r);
    return buf;
}

std::string FormatCount(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come form whole groups of three: for
        // 1000000 that is at i = 1 (six left) and i = 4 (three left).
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

std::optional<double> Ratio(std::optional<double> a, std::optional<double> b) {
    // A zero or negative divisor counts as no figure, which keeps infinities out of the tables and
    // the target checks.
    if (!a || !b || *b <= 0)
        return std::nullopt;
    return *a / *b;
}

void PrintGrowthTable(const SummaryReporter& r, std::ostream& os,
                      const std::vector<std::pair<std::string, std::string>>& families,
                      const std::vector<int64_t>& sizes) {
    os << std::left << std::setw(26) << "nodes";
    for (int64_t n : sizes)
        os << std::right << std::setw(12) << FormatCount(n);
    os << "   growth for ten times the nodes\n";
    for (const auto& [family, title] : families) {
        // A family with no results at all loses its row; one that ran at some sizes keeps it, with
        // dashes in the gaps.
        if (!r.Has(family))
            continue;
        os << std::left << std::setw(26) << title;
        for (int64_t n : sizes)
            os << std::right << std::setw(12) << FormatSeconds(r.Seconds(family, n));
        os << "  ";
        // Starts at 1 because each ratio needs the size before it, so four sizes give three
        // ratios. 2 ms followed by 21 ms shows as 10.50.
        for (size_t i = 1; i < sizes.size(); ++i)
            os << " "
               << FormatRatio(Ratio(r.Seconds(family, sizes[i]), r.Seconds(family, sizes[i - 1])));
        os << "\n";
    }
}

namespace {

std::string FormatFigure(std::optional<double> v, Target::Unit unit) {
    if (!v)
        return "-";
    char buf[32];
    switch (unit) {
    case Target::Unit::Seconds:
        return FormatSeconds(v);
    case Target::Unit::Ratio:
        std::snprintf(buf, sizeof buf, "%.2f x", *v);
        return buf;
    case Target::Unit::BytesPerNode:
        std::snprintf(buf, sizeof buf, "%.1f B", *v);
        return buf;
    }
    return "-";
}

} // namespace

void PrintTargets(std::ostream& os, const std::string& title, const std::vector<Target>& targets) {
    os << "\n"
       << std::left << std::setw(54) << title << std::right << std::setw(12) << "figure"
       << std::setw(14) << "target"
       << "\n";
    int missed = 0;
    for (const Target& t : targets) {
        // A target without a figure is neither met nor missed. A figure of exactly 3.0 against a
        // limit of 3 passes only when the target is inclusive.
        const bool met = t.figure && (t.inclusive ? *t.figure <= t.limit : *t.figure < t.limit);
        if (t.figure && !met)
            ++missed;
        os << std::left << std::setw(54) << t.what << std::right << std::setw(12)
           << FormatFigure(t.figure, t.unit) << std::setw(5) << (t.inclusive ? "<=" : "<")
           << std::setw(9) << FormatFigure(t.limit, t.unit) << "   "
           << (!t.figure ? "-"
               : met     ? "met"
                         : "MISSED")
           << "\n";
    }
    os << (missed == 0 ? "All targets with figures are met.\n"
                       : std::to_string(missed) + " target(s) missed.\n");
}

std::optional<double> WorstGrowth(const SummaryReporter& r, const std::string& family,
                                  const std::vector<int64_t>& sizes) {
    std::optional<double> worst;
    for (size_t i = 1; i < sizes.size(); ++i) {
        const auto g = Ratio(r.Seconds(family, sizes[i]), r.Seconds(family, sizes[i - 1]));
        // A pair with either time absent is passed over, not bridged to the next size; if no pair
        // is complete the result stays empty.
        if (g && (!worst || *g > *worst))
            worst = g;
    }
    return worst;
}

bool ReadBenchmarkFlags(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

void RunWithSummary(SummaryReporter::Summary summary) {
    // The library only borrows the reporter, so it has to live until the run returns, by which
    // time Finalize has printed the summary.
    SummaryReporter reporter(std::move(summary));
    benchmark::RunSpecifiedBenchmarks(&reporter);
}

int RunBenchmarks(int& argc, char** argv, SummaryReporter::Summary summary) {
    if (!ReadBenchmarkFlags(argc, argv))
        return 1;
    RunWithSummary(std::move(summary));
    benchmark::Shutdown();
    return 0;
}

} // namespace kelvane::bench
