#include "status_counting.h"

#include "broker_protocol.h"
#include "client_table.h"

static_assert(STATUS_CLIENTS == static_cast<uint32_t>(MAX_CLIENTS), "an entry for every client of the table");

namespace {

// The block being published, or null.
BrokerStatusArea* g_area = nullptr;
// The entries of clients[] this broker wrote: where its next one goes and how
// far a removal moves the later ones down. The block's own clientCount only
// ever receives it.
uint32_t g_clients = 0;

void DescribeNothing(uint32_t, uint32_t& processId, char* exeName, size_t size)
{
    processId = 0;
    if (size > 0) {
        exeName[0] = '\0';
    }
}
uint64_t NoClock() { return 0; }

StatusSystem g_system = {DescribeNothing, NoClock};

// The entry at index of the block being published, or null.
ClientStatus* ClientAt(int32_t index)
{
    if (g_area == nullptr || index < 0 || static_cast<uint32_t>(index) >= g_clients) {
        return nullptr;
    }
    return &g_area->clients[index];
}

}  // namespace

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

void StartStatus(BrokerStatusArea& area, uint64_t startedAtMs)
{
    BeginStatusChange(area);
    area.counts = BrokerCounts();
    area.counts.startedAtMs = startedAtMs;
    for (ClientStatus& client : area.clients) {
        client = ClientStatus();
    }
    EndStatusChange(area);
    g_area = &area;
    g_clients = 0;
}

void EndStatus()
{
    g_area = nullptr;
    g_clients = 0;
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
    if (g_area == nullptr) {
        return;
    }
    BeginStatusChange(*g_area);
    ++g_area->counts.requests[RequestKindOf(message)];
    EndStatusChange(*g_area);
}

void CountBurst(int32_t bytes)
{
    if (g_area == nullptr || bytes <= 0) {
        return;
    }
    BeginStatusChange(*g_area);
    g_area->counts.bytesRead += static_cast<uint64_t>(bytes);
    ++g_area->counts.bursts;
    EndStatusChange(*g_area);
}

void CountWritten(int32_t bytes)
{
    if (g_area == nullptr || bytes <= 0) {
        return;
    }
    BeginStatusChange(*g_area);
    g_area->counts.bytesWritten += static_cast<uint64_t>(bytes);
    EndStatusChange(*g_area);
}

void SetStatusSystem(const StatusSystem& system) { g_system = system; }

void StatusClientAdded(uint32_t threadId, uint8_t tag)
{
    if (g_area == nullptr || g_clients >= STATUS_CLIENTS) {
        return;
    }
    // Asked before the change begins: a reader meanwhile sees the table as it was.
    ClientStatus added = ClientStatus();
    added.threadId = threadId;
    added.tag = tag;
    g_system.describeThread(threadId, added.processId, added.exeName, sizeof added.exeName);
    added.exeName[sizeof added.exeName - 1] = '\0';
    added.registeredAtMs = g_system.nowMs();
    BeginStatusChange(*g_area);
    g_area->clients[g_clients] = added;
    ++g_clients;
    g_area->counts.clientCount = g_clients;
    EndStatusChange(*g_area);
}

void StatusClientTagged(int32_t index, uint8_t tag)
{
    if (ClientStatus* entry = ClientAt(index)) {
        BeginStatusChange(*g_area);
        entry->tag = tag;
        EndStatusChange(*g_area);
    }
}

void StatusClientRemoved(int32_t index)
{
    if (ClientAt(index) == nullptr) {
        return;
    }
    BeginStatusChange(*g_area);
    --g_clients;
    for (uint32_t i = static_cast<uint32_t>(index); i < g_clients; ++i) {
        g_area->clients[i] = g_area->clients[i + 1];
    }
    g_area->clients[g_clients] = ClientStatus();
    g_area->counts.clientCount = g_clients;
    EndStatusChange(*g_area);
}

void StatusClientPosted(int32_t index, bool posted, uint32_t failureCode)
{
    if (ClientStatus* entry = ClientAt(index)) {
        BeginStatusChange(*g_area);
        if (posted) {
            ++entry->posted;
        } else {
            ++entry->failed;
            entry->lastFailure = failureCode;
        }
        EndStatusChange(*g_area);
    }
}

void StatusClientState(int32_t index, uint8_t state)
{
    if (ClientStatus* entry = ClientAt(index)) {
        BeginStatusChange(*g_area);
        entry->state = state;
        EndStatusChange(*g_area);
    }
}
