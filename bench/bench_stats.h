// Order statistics of a benchmark's samples. Portable; header only.
#pragma once

#include <algorithm>
#include <cstddef>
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
