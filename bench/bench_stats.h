// Small helpers shared by the benchmark programs: order statistics of
// samples, and the one line per figure that tools/bench.sh collects into its
// results table. Portable; header only.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// The p-th fraction (0..1) of the samples by rank; 0 for none.
inline double Percentile(std::vector<double> samples, double p)
{
    if (samples.empty()) {
        return 0.0;
    }
    std::sort(samples.begin(), samples.end());
    const double rank = p * static_cast<double>(samples.size() - 1);
    return samples[static_cast<size_t>(rank + 0.5)];
}

inline double Median(const std::vector<double>& samples) { return Percentile(samples, 0.5); }

// One row of the results table: what was measured, its value, the baseline
// it stands beside, their ratio, the goal and whether it was met. Every row
// starts with "| " so that the script can pick the rows out of other output.
inline void ReportRow(const std::string& figure, const std::string& value,
                      const std::string& baseline, const std::string& ratio,
                      const std::string& goal, const std::string& verdict)
{
    std::printf("| %s | %s | %s | %s | %s | %s |\n", figure.c_str(), value.c_str(),
                baseline.c_str(), ratio.c_str(), goal.c_str(), verdict.c_str());
    std::fflush(stdout);
}

inline std::string Fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

inline std::string Verdict(bool met) { return met ? "met" : "**missed**"; }
