#include "bridge_status_area.h"

#include <cstdio>

std::string BridgeStatusAreaName(int32_t portNumber, uint32_t threadId)
{
    return "TALVIREN_" + std::to_string(portNumber) + "_BRIDGE_" + std::to_string(threadId);
}

void CopyAddress(char* field, size_t size, const char* text)
{
    std::snprintf(field, size, "%s", text);
}

uint32_t ConnectionsIn(const BridgeStatusArea& bridge)
{
    const uint32_t count = bridge.totals.connectionCount;
    return count < BRIDGE_STATUS_CONNECTIONS ? count : BRIDGE_STATUS_CONNECTIONS;
}
