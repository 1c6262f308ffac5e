#include "command_line.h"

#include <climits>

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The options that are a word alone, and the field each sets.
struct FlagOption {
    const char* word;
    bool CommandLine::*field;
};

const FlagOption FLAG_OPTIONS[] = {
    {"--push", &CommandLine::push},
    {"--status", &CommandLine::status},
    {"--stay", &CommandLine::stay},
    {"--quiet-reads", &CommandLine::quietReads},
    {"--help", &CommandLine::helpAsked},
    {"--version", &CommandLine::versionAsked},
};

void TakeOption(const std::string& argument, CommandLine& commandLine)
{
    for (const FlagOption& flag : FLAG_OPTIONS) {
        if (argument == flag.word) {
            commandLine.*flag.field = true;
            return;
        }
    }
    std::string error;
    switch (TakeLineOption(argument, commandLine.portSettings, error)) {
    case LineOptionResult::Taken:
        commandLine.lineGiven = true;
        return;
    case LineOptionResult::Malformed:
        commandLine.lineGiven = true;
        if (commandLine.badLine.empty()) {
            commandLine.badLine = error;
        }
        return;
    case LineOptionResult::NotALineOption:
        break;
    }
    if (commandLine.unknownOption.empty()) {
        commandLine.unknownOption = argument;
    }
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv)
{
    CommandLine commandLine;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.compare(0, 2, "--") == 0) {
            TakeOption(argument, commandLine);
        } else if (positional == 0) {
            commandLine.portName = argument;
            ++positional;
        } else if (positional == 1) {
            commandLine.baudRate = ParseBaudRate(argv[i]);
            ++positional;
        }
    }
    std::string error;
    if (commandLine.badLine.empty() && !CheckPortSettings(commandLine.portSettings, error)) {
        commandLine.badLine = error;
    }
    return commandLine;
}

int32_t ParseBaudRate(const char* text)
{
    while (IsSpace(*text)) {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // Accumulate the magnitude in 64 bits and stop growing it once it is past
    // any 32-bit value, so no digit string can overflow.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        if (value <= limit) {
            value = value * 10 + (*text - '0');
        }
    }
    if (value > limit) {
        value = limit;
    }
    return static_cast<int32_t>(negative ? -value : value);
}
