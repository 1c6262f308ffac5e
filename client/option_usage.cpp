#include "option_usage.h"

std::string OptionUsageLine(const char* name, const char* shortName, const char* valueName,
                            const char* help)
{
    const size_t column = 21;
    std::string spelling =
        shortName != nullptr ? std::string(shortName) + ", " + name : std::string(name);
    if (valueName != nullptr) {
        spelling += std::string(" ") + valueName;
    }
    const size_t gap = spelling.size() + 2 < column ? column - spelling.size() : 2;
    std::string line = "  " + spelling + std::string(gap, ' ');
    for (const char* c = help; *c != '\0'; ++c) {
        line += *c;
        if (*c == '\n') {
            line += std::string(2 + column, ' ');
        }
    }
    return line + '\n';
}
