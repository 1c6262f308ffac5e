#include "broker_platform.h"

#include <cstdio>

namespace {

bool (*g_systemPost)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t&) = nullptr;

bool FlushThenPost(uint32_t threadId, uint32_t message, uint32_t wParam, uint32_t lParam,
                   uint32_t& error)
{
    FlushLog();
    return g_systemPost(threadId, message, wParam, lParam, error);
}

bool EveryClientAlive(uint32_t) { return true; }
bool NoClientEnded(uint32_t) { return false; }

}  // namespace

void FlushLog() { std::fflush(stdout); }

ClientPlatform BrokerClientPlatform(const ClientPlatform& system, bool livenessKnown)
{
    g_systemPost = system.postThreadMessage;
    ClientPlatform platform = system;
    platform.postThreadMessage = FlushThenPost;
    if (!livenessKnown) {
        std::printf("OpenThread not found: every client counts as alive\n");
        platform.threadAlive = EveryClientAlive;
        platform.threadEnded = NoClientEnded;
    }
    return platform;
}
