#include "serial_link.h"

#include <cstdio>

void LogPortError(const char* operation, const PortError& error)
{
    // System texts usually end in their own line end; keep one line per error.
    const std::string& text = error.text;
    const bool ended = !text.empty() && text[text.size() - 1] == '\n';
    std::printf("Port Error=%u in %s, Message:%s%s", static_cast<unsigned>(error.code), operation,
                text.c_str(), ended ? "" : "\n");
}
