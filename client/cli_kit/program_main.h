// The main of a client program of the project, the same in every one: the
// command line read by the program's parser, then a refusal, its usage or its
// version answered here, or else the program run. Portable.
#pragma once

#include "exit_status.h"
#include "option_table.h"
#include "program_usage.h"

#include <cstdio>
#include <string>
#include <vector>

// Answers a command line that does not ask the program to run, returning
// true with the status to end with: refused (parsed false), "NAME: error" and
// a line that points to NAME --help on err, EXIT_BAD_COMMAND_LINE; help, the usage on
// out; version, the version line on out; both EXIT_DONE. False, writing
// nothing, for one that asks to run.
bool AnswerCommandLine(const ProgramText& program, bool parsed, Asked asked, const std::string& error,
                       std::FILE* out, std::FILE* err, int& status);

// The whole of main: parse reads the arguments after the program's name into
// a Command (which starts with ClientProgramOptions), false with the reason
// in error when they make none; run carries out a command that asks to run
// and returns the exit status.
template <typename Command>
int RunClientProgram(int argc, char** argv, const ProgramText& program,
                     bool (*parse)(const std::vector<std::string>& args, Command& command, std::string& error),
                     int (*run)(const Command& command))
{
    // Output often goes to a pipe or a file, which the C runtime would hold
    // back until exit.
    std::setvbuf(stdout, NULL, _IONBF, 0);
    Command command;
    std::string error;
    const bool parsed = parse(std::vector<std::string>(argv + 1, argv + argc), command, error);
    int status = EXIT_DONE;
    if (AnswerCommandLine(program, parsed, command.asked, error, stdout, stderr, status)) {
        return status;
    }
    return run(command);
}
