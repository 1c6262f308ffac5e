// A check of the protocol target that failed: it says at which step and what
// differed, then aborts, so that libFuzzer keeps the input and the corpus
// replay fails under the sanitizers' report.
#pragma once

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void Fail(int step, const char* what)
{
    std::fprintf(stderr, "protocol_fuzz: step %d: %s\n", step, what);
    std::abort();
}
