// A console reporter that keeps each row's median (or its only run) and, after the usual report,
// prints chosen rows as ratios to a baseline row of the same run. Run with
// --benchmark_repetitions=N to have the ratios taken between medians.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct RatioRow {
    const char* name; // the row's name with its arguments, as the report prints it before "/real_time"
    const char* baseline;
    double target; // 0: reported only
    // false: the row's time over the baseline's, at most the target; true: the baseline's time
    // over the row's (the row's speed as a share of the baseline's), at least the target.
    bool speed = false;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<RatioRow> rows)
        : m_rows(std::move(rows))
    {
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            if (!median && !single)
                continue;
            std::string name = r.run_name.function_name;
            if (!r.run_name.args.empty())
                name += "/" + r.run_name.args;
            m_times[name] = r.GetAdjustedRealTime() * Scale(r.time_unit);
        }
    }

    // Milliseconds of a row, 0 when it did not run.
    double Time(const std::string& name) const
    {
        auto it = m_times.find(name);
        return it == m_times.end() ? 0 : it->second;
    }

    void Summary() const
    {
        std::printf("\n%-34s %10s %-22s %10s %7s %7s\n", "row", "ms", "baseline", "ms", "ratio", "target");
        for (const RatioRow& row : m_rows) {
            double t = Time(row.name), b = Time(row.baseline);
            if (t <= 0 || b <= 0)
                continue;
            double ratio = row.speed ? b / t : t / b;
            char target[16] = "-";
            if (row.target > 0) {
                bool met = row.speed ? ratio >= row.target : ratio <= row.target;
                std::snprintf(target, sizeof(target), "%s%.*f",
                    met ? (row.speed ? ">=" : "<=") : (row.speed ? "< " : "> "),
                    row.target == static_cast<int>(row.target) ? 0 : 1, row.target);
            }
            std::printf("%-34s %10.4g %-22s %10.4g %7.2f %7s\n", row.name, t, row.baseline, b, ratio, target);
        }
    }

private:
    static double Scale(benchmark::TimeUnit u)
    {
        switch (u) {
        case benchmark::kNanosecond:
            return 1e-6;
        case benchmark::kMicrosecond:
            return 1e-3;
        case benchmark::kSecond:
            return 1e3;
        default:
            return 1.0;
        }
    }

    std::vector<RatioRow> m_rows;
    std::map<std::string, double> m_times; // ms
};

// The benchmark main of a program that prints ratios.
inline int RunWithRatios(int argc, char** argv, std::vector<RatioRow> rows)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter(std::move(rows));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Summary();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
