// The options of a client program of the project (broker_cli, broker_bridge):
// one table a program, which the reader and the usage both go by, so that an
// option is spelt, checked and explained in one row. Every program reads them
// alike and lays out their usage alike. Portable.
#pragma once

#include <functional>
#include <string>
#include <vector>

// One option of a program. apply is handed the value (empty for an option
// without one) and stores it where the program keeps it; false when it
// refuses the value.
struct Option {
    const char* name;       // "--port"
    const char* shortName;  // "-h", or null
    const char* valueName;  // "N"; null for an option without a value
    // Lines after the first start with "\n"; a default is told from the
    // value it has in the program's options, never typed again here.
    std::string help;
    std::function<bool(const std::string& value)> apply;
};

using OptionTable = std::vector<Option>;

// What a command line asks of its program: to run, or only to print its
// usage (--help, -h) or its version (--version). Every program has those two,
// so they are the reader's own rather than rows of a program's table.
enum class Asked { Run, Help, Version };

// Reads the options at the front of args as table says, up to the first word
// that does not begin with "-" and is no option's value (next is that word's
// index, args.size() when there is none). --help, -h and
// --version end the reading where they stand, setting asked: nothing after
// them is read. False, with the reason in error, for an option the table does
// not have, one whose value is missing, or a value its row refuses.
bool ReadOptions(const std::vector<std::string>& args, const OptionTable& table, Asked& asked,
                 size_t& next, std::string& error);

// The options part of program's usage: a line for each row of table, then
// for --help and --version, each "  -h, --help           print this text\n":
// the spelling, then the help, whose further lines start in the same column.
std::string OptionsUsage(const OptionTable& table, const std::string& program);
