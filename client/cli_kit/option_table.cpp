#include "option_table.h"

namespace {

// --help and --version: the options of every program, which end the reading.
struct AskingOption {
    const char* name;
    const char* shortName;
    const char* help;  // --version's is followed by the program's name
    Asked asked;
};

const AskingOption ASKING_OPTIONS[] = {
    {"--help", "-h", "print this text", Asked::Help},
    {"--version", nullptr, "print the version of ", Asked::Version},
};

bool Spells(const char* name, const char* shortName, const std::string& word)
{
    return word == name || (shortName != nullptr && word == shortName);
}

const Option* FindOption(const OptionTable& table, const std::string& word)
{
    for (const Option& option : table) {
        if (Spells(option.name, option.shortName, word)) {
            return &option;
        }
    }
    return nullptr;
}

std::string UsageLine(const char* name, const char* shortName, const char* valueName, const std::string& help)
{
    const size_t column = 21;
    std::string spelling =
        shortName != nullptr ? std::string(shortName) + ", " + name : std::string(name);
    if (valueName != nullptr) {
        spelling += std::string(" ") + valueName;
    }
    const size_t gap = spelling.size() + 2 < column ? column - spelling.size() : 2;
    std::string line = "  " + spelling + std::string(gap, ' ');
    for (const char c : help) {
        line += c;
        if (c == '\n') {
            line += std::string(2 + column, ' ');
        }
    }
    return line + '\n';
}

}  // namespace

bool ReadOptions(const std::vector<std::string>& args, const OptionTable& table, Asked& asked,
                 size_t& next, std::string& error)
{
    for (next = 0; next < args.size() && args[next].compare(0, 1, "-") == 0; ++next) {
        const std::string& word = args[next];
        for (const AskingOption& asking : ASKING_OPTIONS) {
            if (Spells(asking.name, asking.shortName, word)) {
                asked = asking.asked;
                return true;
            }
        }
        const Option* option = FindOption(table, word);
        if (option == nullptr) {
            error = "unknown option: " + word;
            return false;
        }
        if (option->valueName == nullptr) {
            option->apply(std::string());
            continue;
        }
        if (next + 1 >= args.size()) {
            error = word + " needs a value";
            return false;
        }
        if (!option->apply(args[next + 1])) {
            error = "bad value for " + word + ": " + args[next + 1];
            return false;
        }
        ++next;
    }
    return true;
}

std::string OptionsUsage(const OptionTable& table, const std::string& program)
{
    std::string text;
    for (const Option& option : table) {
        text += UsageLine(option.name, option.shortName, option.valueName, option.help);
    }
    for (const AskingOption& asking : ASKING_OPTIONS) {
        const std::string help = asking.help + (asking.asked == Asked::Version ? program : std::string());
        text += UsageLine(asking.name, asking.shortName, nullptr, help);
    }
    return text;
}
