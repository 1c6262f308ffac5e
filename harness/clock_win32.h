// The clock of the tests' and benchmarks' own measures on Windows: the
// performance counter, in seconds from an arbitrary start. Only differences
// mean anything.
#pragma once

#include <windows.h>

inline double Seconds()
{
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0) {
        QueryPerformanceFrequency(&frequency);
    }
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}
