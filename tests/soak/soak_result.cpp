#include "soak_result.h"

#include <cstdio>

const char* const LINE_REGISTERED = "SOAK REGISTERED";
const char* const LINE_DRAINED = "SOAK DRAINED";
const char* const LINE_RESULT = "SOAK RESULT";
const char* const LINE_ERROR = "SOAK ERROR";

std::string ResultLine(const ClientArgs& args, const ClientCounts& c)
{
    char line[512];
    std::snprintf(line, sizeof line,
                  "%s id=%d role=%s frames=%llu sent=%llu unsent=%llu cut=%llu received=%llu bursts=%llu "
                  "lost=%lld maxlag=%ld cycles=%llu queries=%llu registrations=%llu refusals=%llu first=%llu",
                  LINE_RESULT, args.id, RoleName(args.role).c_str(), c.frames, c.sentBytes, c.unsent, c.cutShort,
                  c.received, c.bursts, c.lost, c.maxLag, c.cycles, c.queries, c.registrations, c.refusals,
                  c.firstOffset);
    return line;
}

bool ParseResult(const std::string& output, ClientCounts& c)
{
    const size_t at = output.find(LINE_RESULT);
    if (at == std::string::npos) {
        return false;
    }
    const std::string line = output.substr(at, output.find('\n', at) - at);
    const char* format = "SOAK RESULT id=%*d role=%*s frames=%llu sent=%llu unsent=%llu cut=%llu received=%llu "
                         "bursts=%llu lost=%lld maxlag=%ld cycles=%llu queries=%llu registrations=%llu "
                         "refusals=%llu first=%llu";
    return std::sscanf(line.c_str(), format, &c.frames, &c.sentBytes, &c.unsent, &c.cutShort, &c.received,
                       &c.bursts, &c.lost, &c.maxLag, &c.cycles, &c.queries, &c.registrations, &c.refusals,
                       &c.firstOffset) == 13;
}
