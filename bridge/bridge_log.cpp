#include "bridge_log.h"

#include <cstdio>

void LogLine(const std::string& text)
{
    std::printf("broker_bridge: %s\n", text.c_str());
}

void ErrorLine(const std::string& text)
{
    std::fflush(stdout);
    std::fprintf(stderr, "broker_bridge: %s\n", text.c_str());
}

std::string CountOf(uint64_t count, const std::string& noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string ByteCount(uint64_t count)
{
    return CountOf(count, "byte");
}
