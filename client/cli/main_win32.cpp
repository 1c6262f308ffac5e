// broker_cli: a command-line client of the port broker.
#include "cli_args.h"
#include "cli_commands_win32.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Output often goes to a pipe, which the C runtime would hold back until exit.
    std::setvbuf(stdout, NULL, _IONBF, 0);
    const std::vector<std::string> args(argv + 1, argv + argc);
    CliCommand command;
    std::string error;
    if (!ParseCommandLine(args, command, error)) {
        std::fprintf(stderr, "broker_cli: %s\n\n%s", error.c_str(), CliUsage().c_str());
        return EXIT_BAD_COMMAND_LINE;
    }
    return RunCliCommand(command);
}
