#include "program_main.h"

bool AnswerCommandLine(const ProgramText& program, bool parsed, Asked asked, const std::string& error,
                       std::FILE* out, std::FILE* err, int& status)
{
    if (!parsed) {
        // The one line that matters, and where the rest is: the whole usage
        // here would scroll it away.
        std::fprintf(err, "%s: %s\n%s --help shows the usage\n", program.name.c_str(), error.c_str(),
                     program.name.c_str());
        status = EXIT_BAD_COMMAND_LINE;
        return true;
    }
    if (asked == Asked::Run) {
        return false;
    }
    std::fputs(asked == Asked::Help ? program.usage.c_str() : VersionLine(program.name).c_str(), out);
    status = EXIT_DONE;
    return true;
}
