// The short form of every benchmark program: "--quick" among its arguments
// makes it take a few samples of each figure, enough to show that it runs to
// its end. The figures of a quick run mean nothing. Portable; header only.
#pragma once

#include <cstring>

// Whether "--quick" was given; takes it out of argv, so that what is left
// reads as if it had never been there.
inline bool TakeQuickOption(int& argc, char** argv)
{
    bool quick = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return quick;
}
