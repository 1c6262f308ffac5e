// The options part of a program's usage text, laid out alike in every
// program of the project. Portable.
#pragma once

#include <string>

// "  -h, --help           print this text\n": the spelling (short name, name
// and value name; shortName and valueName may be null), then the help, whose
// further lines (after each "\n" in it) start in the same column.
std::string OptionUsageLine(const char* name, const char* shortName, const char* valueName,
                            const char* help);
