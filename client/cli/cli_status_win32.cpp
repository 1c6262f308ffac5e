#include "cli_status_win32.h"

#include "console_screen_win32.h"
#include "exit_status.h"
#include "status_block_win32.h"
#include "status_json.h"
#include "status_view.h"
#include "stop_request_win32.h"

#include <windows.h>

#include <cstdio>
#include <memory>

namespace {

const DWORD TOP_INTERVAL_MS = 1000;

WallClock Now()
{
    FILETIME utc;
    FILETIME local;
    GetSystemTimeAsFileTime(&utc);
    WallClock clock;
    clock.nowMs = StatusClockMs();
    if (FileTimeToLocalFileTime(&utc, &local)) {
        const auto ticks = [](const FILETIME& time) {
            return static_cast<int64_t>((uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
        };
        clock.localOffsetMs = (ticks(local) - ticks(utc)) / 10000;
    }
    return clock;
}

// The blocks of the bridges among the broker's clients: a client whose
// thread has one is a bridge.
std::vector<BridgeShown> ReadBridges(int32_t portNumber, const BrokerStatusArea& status)
{
    std::vector<BridgeShown> bridges;
    for (uint32_t i = 0; i < ClientsIn(status); ++i) {
        const uint32_t thread = status.clients[i].threadId;
        const BridgeStatusBlock block = BridgeStatusBlock::Open(BridgeStatusAreaName(portNumber, thread));
        BridgeShown bridge = {};
        bridge.threadId = thread;
        if (block.Read(bridge.snapshot) == SnapshotResult::Whole) {
            bridges.push_back(bridge);
        }
    }
    return bridges;
}

// What the broker (and its bridges) publish now; snapshot is filled when the
// broker publishes a status and then shown points at it.
StatusShown ReadShown(const BrokerClient& client, BrokerStatusArea& snapshot)
{
    StatusShown shown;
    shown.broker = client.Broker();
    shown.writePos = client.WritePos();
    if (client.Status(snapshot)) {
        shown.snapshot = &snapshot;
        shown.bridges = ReadBridges(shown.broker.portNumber, snapshot);
    }
    return shown;
}

void PrintLines(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        std::printf("%s\n", line.c_str());
    }
}

}  // namespace

int ShowStatus(const BrokerClient& client, const CliCommand& command)
{
    std::unique_ptr<BrokerStatusArea> snapshot(new BrokerStatusArea());
    const StatusShown shown = ReadShown(client, *snapshot);
    if (command.json) {
        std::printf("%s\n", StatusJson(shown, Now()).c_str());
    } else {
        PrintLines(StatusLines(shown, Now()));
    }
    return EXIT_DONE;
}

int ShowTop(const BrokerClient& client)
{
    std::unique_ptr<BrokerStatusArea> before(new BrokerStatusArea());
    std::unique_ptr<BrokerStatusArea> after(new BrokerStatusArea());
    const HANDLE ends[] = {client.EndHandle(), StopRequestEvent()};
    ConsoleScreen screen;
    DWORD beforeAt = 0;
    bool haveBefore = false;
    while (!StopRequested()) {
        const StatusShown shown = ReadShown(client, *after);
        if (shown.snapshot == nullptr) {
            PrintLines(StatusLines(shown, Now()));
            return EXIT_DONE;
        }
        const DWORD at = GetTickCount();
        const StatusRates rates = haveBefore ? RatesBetween(*before, *after, at - beforeAt) : StatusRates();
        screen.Draw(TopLines(shown, rates, Now(), screen.Window()));
        before.swap(after);
        beforeAt = at;
        haveBefore = true;
        const DWORD woke = WaitForMultipleObjects(ends[1] != NULL ? 2 : 1, ends, FALSE, TOP_INTERVAL_MS);
        if (woke == WAIT_OBJECT_0) {
            std::fprintf(stderr, "broker_cli: the broker has ended\n");
            return EXIT_NO_BROKER;
        }
        if (woke == WAIT_OBJECT_0 + 1) {
            break;
        }
    }
    return EXIT_DONE;
}
