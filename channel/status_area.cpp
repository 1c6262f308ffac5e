#include "status_area.h"

#include "broker_protocol.h"
#include "client_table.h"

#include <cstdio>

static_assert(STATUS_CLIENTS == static_cast<uint32_t>(MAX_CLIENTS), "an entry for every client of the table");

BrokerStatusArea* g_statusArea = nullptr;

bool StatusAreaName(int portNumber, char* name, size_t size)
{
    const int written = std::snprintf(name, size, "TALVIREN_%d_STATUS", portNumber);
    return written > 0 && static_cast<size_t>(written) < size;
}

void SetLineSettings(LineStatus& line, const PortSettings& settings)
{
    line.parity = static_cast<uint8_t>(settings.parity);
    line.dataBits = settings.dataBits;
    line.stopBits = static_cast<uint8_t>(settings.stopBits);
    line.flow = static_cast<uint8_t>(settings.flow);
    line.dtr = static_cast<uint8_t>(settings.dtr);
    line.rts = static_cast<uint8_t>(settings.rts);
}

PortSettings LineSettingsOf(const LineStatus& line)
{
    PortSettings settings;
    settings.parity = static_cast<Parity>(line.parity);
    settings.dataBits = line.dataBits;
    settings.stopBits = static_cast<StopBits>(line.stopBits);
    settings.flow = static_cast<FlowControl>(line.flow);
    settings.dtr = static_cast<ControlLine>(line.dtr);
    settings.rts = static_cast<ControlLine>(line.rts);
    return settings;
}

RequestKind RequestKindOf(uint32_t message)
{
    switch (message) {
    case WM_BROKER_QUERY:
        return REQUEST_QUERY;
    case WM_BROKER_REGISTER:
        return REQUEST_REGISTER;
    case WM_BROKER_UNREGISTER:
        return REQUEST_UNREGISTER;
    case WM_BROKER_SEND:
        return REQUEST_SEND;
    case WM_BROKER_QUIT:
        return REQUEST_QUIT;
    case WM_BROKER_TICK:
        return REQUEST_TICK;
    case WM_BROKER_CAPABILITIES:
        return REQUEST_CAPABILITIES;
    default:
        return REQUEST_OTHER;
    }
}

void BeginStatusChange(BrokerStatusArea& area)
{
    BeginSnapshotChange(area.header, STATUS_MAGIC, STATUS_VERSION, sizeof(BrokerStatusArea));
}

void EndStatusChange(BrokerStatusArea& area)
{
    EndSnapshotChange(area.header);
}

void StartStatus(BrokerStatusArea& area, uint64_t startedAtMs)
{
    BeginStatusChange(area);
    volatile uint8_t* counts = reinterpret_cast<volatile uint8_t*>(&area.counts);
    for (size_t i = 0; i < sizeof area - offsetof(BrokerStatusArea, counts); ++i) {
        counts[i] = 0;
    }
    area.counts.startedAtMs = startedAtMs;
    EndStatusChange(area);
}

void PublishLine(BrokerStatusArea& area, const LineStatus& line)
{
    BeginStatusChange(area);
    volatile uint8_t* target = reinterpret_cast<volatile uint8_t*>(&area.line);
    const uint8_t* source = reinterpret_cast<const uint8_t*>(&line);
    for (size_t i = 0; i < sizeof line; ++i) {
        target[i] = source[i];
    }
    EndStatusChange(area);
}

void CountRequest(uint32_t message)
{
    if (g_statusArea == nullptr) {
        return;
    }
    BeginStatusChange(*g_statusArea);
    ++g_statusArea->counts.requests[RequestKindOf(message)];
    EndStatusChange(*g_statusArea);
}

void CountBurst(int32_t bytes)
{
    if (g_statusArea == nullptr || bytes <= 0) {
        return;
    }
    BeginStatusChange(*g_statusArea);
    g_statusArea->counts.bytesRead += static_cast<uint64_t>(bytes);
    ++g_statusArea->counts.bursts;
    EndStatusChange(*g_statusArea);
}

void CountWritten(int32_t bytes)
{
    if (g_statusArea == nullptr || bytes <= 0) {
        return;
    }
    BeginStatusChange(*g_statusArea);
    g_statusArea->counts.bytesWritten += static_cast<uint64_t>(bytes);
    EndStatusChange(*g_statusArea);
}

namespace {

void DescribeNothing(uint32_t, uint32_t& processId, char* exeName, size_t size)
{
    processId = 0;
    if (size > 0) {
        exeName[0] = '\0';
    }
}
uint64_t NoClock() { return 0; }

StatusSystem g_system = {DescribeNothing, NoClock};

// The entry at index of a block being published, or null.
ClientStatus* ClientAt(int32_t index)
{
    if (g_statusArea == nullptr || index < 0 ||
        static_cast<uint32_t>(index) >= g_statusArea->counts.clientCount) {
        return nullptr;
    }
    return &g_statusArea->clients[index];
}

}  // namespace

void SetStatusSystem(const StatusSystem& system) { g_system = system; }

void StatusClientAdded(uint32_t threadId, uint8_t tag)
{
    if (g_statusArea == nullptr || g_statusArea->counts.clientCount >= STATUS_CLIENTS) {
        return;
    }
    // Asked before the change begins: a reader meanwhile sees the table as it was.
    ClientStatus added = ClientStatus();
    added.threadId = threadId;
    added.tag = tag;
    g_system.describeThread(threadId, added.processId, added.exeName, sizeof added.exeName);
    added.exeName[sizeof added.exeName - 1] = '\0';
    added.registeredAtMs = g_system.nowMs();
    BeginStatusChange(*g_statusArea);
    g_statusArea->clients[g_statusArea->counts.clientCount] = added;
    ++g_statusArea->counts.clientCount;
    EndStatusChange(*g_statusArea);
}

void StatusClientTagged(int32_t index, uint8_t tag)
{
    if (ClientStatus* entry = ClientAt(index)) {
        BeginStatusChange(*g_statusArea);
        entry->tag = tag;
        EndStatusChange(*g_statusArea);
    }
}

void StatusClientRemoved(int32_t index)
{
    if (ClientAt(index) == nullptr) {
        return;
    }
    BeginStatusChange(*g_statusArea);
    const uint32_t count = --g_statusArea->counts.clientCount;
    for (uint32_t i = static_cast<uint32_t>(index); i < count; ++i) {
        g_statusArea->clients[i] = g_statusArea->clients[i + 1];
    }
    g_statusArea->clients[count] = ClientStatus();
    EndStatusChange(*g_statusArea);
}

void StatusClientPosted(int32_t index, bool posted, uint32_t failureCode)
{
    if (ClientStatus* entry = ClientAt(index)) {
        BeginStatusChange(*g_statusArea);
        if (posted) {
            ++entry->posted;
        } else {
            ++entry->failed;
            entry->lastFailure = failureCode;
        }
        EndStatusChange(*g_statusArea);
    }
}

void StatusClientState(int32_t index, uint8_t state)
{
    if (ClientStatus* entry = ClientAt(index)) {
        BeginStatusChange(*g_statusArea);
        entry->state = state;
        EndStatusChange(*g_statusArea);
    }
}

SnapshotResult ReadStatusSnapshot(const volatile BrokerStatusArea& area, BrokerStatusArea& copy)
{
    return ReadSnapshot(&area, &copy, sizeof copy, STATUS_MAGIC);
}
