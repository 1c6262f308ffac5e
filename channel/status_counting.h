// The broker's side of its status block (status_area.h): it makes the block
// its own at start-up, publishes its line, counts requests, bursts and bytes,
// and mirrors its client table. Only the broker links this; a client reads the
// block and never writes it.
//
// Two brokers can share a block: "COM1" and "\\.\COM101" both have port
// number 1. Nothing read back from the block then decides where this broker
// writes: the place of each client entry comes from the count of entries this
// broker wrote itself, so whatever the other broker writes (or anyone else
// who can open the block) costs at most a wrong number, never a write outside
// the table.
#pragma once

#include "status_area.h"

#include <cstddef>
#include <cstdint>

// The kind a message number counts as.
RequestKind RequestKindOf(uint32_t message);

// Makes area the block the broker publishes into: clears what an earlier
// broker may have left (counts, clients) and notes the start, as one change.
// Until then, and after EndStatus, the counting below does nothing.
void StartStatus(BrokerStatusArea& area, uint64_t startedAtMs);
void EndStatus();

// Puts line into the block as one change.
void PublishLine(BrokerStatusArea& area, const LineStatus& line);

// What the broker counts as it goes: a request handled, a burst read from
// the port into the ring, bytes the port took from a send. Each is one
// change of the block, a few stores; nothing is allocated and no system call
// made, so the receive path may count through it.
void CountRequest(uint32_t message);
void CountBurst(int32_t bytes);
void CountWritten(int32_t bytes);

// What the status tells of a client's process, and the time, as the system
// gives them: set at start-up by a broker that publishes its status (a look
// at a new client's process costs a few system calls, at registration only).
struct StatusSystem {
    // Fills the thread's process id (0 when unknown) and its program's file
    // name (empty when unknown).
    void (*describeThread)(uint32_t threadId, uint32_t& processId, char* exeName, size_t size);
    uint64_t (*nowMs)();  // ms since 1970, UTC
};
void SetStatusSystem(const StatusSystem& system);

// The client table's changes, mirrored into clients[] in the same order: an
// entry added at the end, a tag moved in place, an entry removed (the later
// ones move down), a notification posted or refused, a state changed. index
// is the entry's place in the table. Each is one change of the block.
void StatusClientAdded(uint32_t threadId, uint8_t tag);
void StatusClientTagged(int32_t index, uint8_t tag);
void StatusClientRemoved(int32_t index);
void StatusClientPosted(int32_t index, bool posted, uint32_t failureCode);
void StatusClientState(int32_t index, uint8_t state);
