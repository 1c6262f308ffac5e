#include "port_poll.h"

#include "client_table.h"
#include "shared_port_area.h"
#include "status_counting.h"

#include <cstdio>

namespace {

uint8_t g_readBuffer[READ_CHUNK];
bool g_readLines = true;

}  // namespace

int32_t PollPort(SerialLink& port)
{
    int32_t waiting = 0;
    PortError error;
    if (!port.BytesWaiting(waiting, error)) {
        LogPortError("ClearErrors", error);
        return 0;
    }
    if (waiting <= 0) {
        return 0;
    }
    const int32_t start = RingStartPos();
    int32_t total = 0;
    while (waiting > 0) {
        const int32_t wanted = waiting < READ_CHUNK ? waiting : READ_CHUNK;
        int32_t got = 0;
        if (!port.Read(g_readBuffer, wanted, got, error)) {
            LogPortError("ReadBytes", error);
            break;
        }
        // Nothing read although bytes were counted: the driver's count was
        // stale. Stop here rather than spin; the rest comes at the next poll.
        if (got <= 0 || got > wanted) {
            break;
        }
        RingWrite(g_readBuffer, got);
        total += got;
        waiting -= got;
    }
    if (total == 0) {
        return 0;
    }
    if (g_readLines) {
        std::printf("Read: %d Bytes(at %d)\n", static_cast<int>(total),
                    static_cast<int>(g_sharedArea->WritePos));
    }
    CountBurst(total);
    BroadcastData(start, total);
    return total;
}

void SetReadLines(bool logged)
{
    g_readLines = logged;
}
