// The one line per figure that tools/bench.sh collects into its results
// table, and the units its values are written in. Portable; header only.
#pragma once

#include <cstdio>
#include <string>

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

inline std::string Micro(double seconds) { return Fixed(seconds * 1e6, 1) + " µs"; }
inline std::string Milli(double seconds) { return Fixed(seconds * 1e3, 3) + " ms"; }
inline std::string MBps(double bytesPerSecond) { return Fixed(bytesPerSecond / 1e6, 1) + " MB/s"; }
inline std::string KB(double bytes) { return Fixed(bytes / 1024.0, 0) + " KB"; }
