#include "program_usage.h"

namespace {

// Lines end before the 80th column, where a console of 80 would wrap them.
const size_t LINE_WIDTH = 79;

}  // namespace

std::string ExitStatusLines(const std::vector<ExitStatus>& statuses, const char* whenDone)
{
    std::string text;
    std::string line = "exit status:";
    for (size_t i = 0; i < statuses.size(); ++i) {
        const ExitStatus status = statuses[i];
        const char* words = status == EXIT_DONE && whenDone != nullptr ? whenDone : ExitStatusDescription(status);
        const std::string item = std::to_string(status) + " " + words + (i + 1 < statuses.size() ? "," : "");
        if (line.size() + 1 + item.size() > LINE_WIDTH) {
            text += line + "\n";
            line = item;
        } else {
            line += " " + item;
        }
    }
    return text + line + "\n";
}

ProgramText ProgramTextOf(const UsageParts& parts, const OptionTable& table)
{
    return {parts.name, parts.head + OptionsUsage(table, parts.name) + parts.note + "\n" +
                            ExitStatusLines(parts.statuses, parts.whenDone)};
}

std::string VersionLine(const std::string& name)
{
    return name + " " + PORT_BROKER_VERSION + "\n";
}
