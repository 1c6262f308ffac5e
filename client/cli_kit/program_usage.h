// What a client program of the project tells of itself: its usage, laid out
// alike in every program, and its version line. Portable.
#pragma once

#include "exit_status.h"
#include "option_table.h"

#include <string>
#include <vector>

// The parts of a program's usage that are its own; the option lines go
// between head and note, and the exit statuses, in ExitStatusDescription's
// words, after the note.
struct UsageParts {
    const char* name;                  // "broker_cli"
    const char* head;                  // up to and including "options:\n"
    const char* note;                  // after the options; starts with "\n"
    std::vector<ExitStatus> statuses;  // those the program ends with
    // What EXIT_DONE says for a program that has a done of its own (the
    // bridge is done only when stopped); null for ExitStatusDescription's.
    const char* whenDone;
};

// A program as its answers to a command line name it.
struct ProgramText {
    std::string name;   // the start of its version line and of its messages
    std::string usage;  // each line ending in "\n"
};

// The program's name and its usage, its options read from table.
ProgramText ProgramTextOf(const UsageParts& parts, const OptionTable& table);

// "exit status: 0 done, 1 bad command line, ...\n", wrapped before the 80th
// column.
std::string ExitStatusLines(const std::vector<ExitStatus>& statuses, const char* whenDone);

// "broker_cli 0.3.0\n": the build's version.
std::string VersionLine(const std::string& name);
