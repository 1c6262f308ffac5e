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

void BeginBridgeChange(BridgeStatusArea& area)
{
    BeginSnapshotChange(area.header, BRIDGE_STATUS_MAGIC, BRIDGE_STATUS_VERSION, sizeof(BridgeStatusArea));
}

void EndBridgeChange(BridgeStatusArea& area)
{
    EndSnapshotChange(area.header);
}

SnapshotResult ReadBridgeSnapshot(const volatile BridgeStatusArea& area, BridgeStatusArea& copy)
{
    return ReadSnapshot(&area, &copy, sizeof copy, BRIDGE_STATUS_MAGIC);
}
