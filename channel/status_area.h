// The broker's second named block, "TALVIREN_<port number>_STATUS": what it
// tells clients of its line (the settings it holds, whether the line is up,
// how often it was lost and came back), what it has counted since it started,
// and every client in its table. Only the broker writes it, and only a broker
// asked to publish it makes it (it answers CAPABILITY_STATUS); clients map it
// read-only.
//
// The broker publishes whole snapshots under a sequence number
// (snapshot_sequence.h), so a reader never acts on a half-written one.
#pragma once

#include "port_settings.h"
#include "snapshot_sequence.h"

#include <cstddef>
#include <cstdint>

const uint32_t STATUS_MAGIC = 0x54534250;  // "PBST" in memory
const uint32_t STATUS_VERSION = 1;

struct LineStatus {
    uint32_t baudRate;  // as the port reads it back, which may differ from the rate asked for
    // The settings held, with the codes of port_settings.h.
    uint8_t parity;
    uint8_t dataBits;
    uint8_t stopBits;
    uint8_t flow;
    uint8_t dtr;
    uint8_t rts;
    uint8_t push;  // 1: the broker reads as bytes arrive and takes a lost line back
    uint8_t up;    // 1: the port is open and set up; 0: lost, being opened again
    uint64_t changedAtMs;  // when up last changed (or the broker started): ms since 1970, UTC
    uint32_t timesLost;
    uint32_t timesBack;
};

// The requests a broker counts, by kind: the client messages it knows, and
// every other number as one kind.
enum RequestKind : uint32_t {
    REQUEST_QUERY,
    REQUEST_REGISTER,
    REQUEST_UNREGISTER,
    REQUEST_SEND,
    REQUEST_QUIT,
    REQUEST_TICK,
    REQUEST_CAPABILITIES,
    REQUEST_OTHER,
    REQUEST_KINDS
};

// The kind a message number counts as.
RequestKind RequestKindOf(uint32_t message);

// What the broker has counted since it started.
struct BrokerCounts {
    uint64_t startedAtMs;   // ms since 1970, UTC
    uint64_t bytesRead;     // from the port into the ring
    uint64_t bytesWritten;  // to the port, as the port took them
    uint64_t bursts;        // bursts announced
    uint32_t requests[REQUEST_KINDS];  // handled, by RequestKind
    uint32_t clientCount;   // entries of clients[] in use, in table order
    uint32_t reserved;
};

// Bits of ClientStatus::state.
const uint8_t CLIENT_STUCK = 0x1;  // it stopped taking messages and has not taken one since
const uint8_t CLIENT_ENDED = 0x2;  // a post found its thread ended; the entry waits to be dropped

const size_t CLIENT_EXE_NAME_SIZE = 32;

// Entries of clients[]: one for every client the broker's table holds
// (client_table.h's MAX_CLIENTS, which status_area.cpp checks). Its own
// number here, so that a client program reading the block needs none of the
// broker's headers.
const uint32_t STATUS_CLIENTS = 255;

// One entry of the broker's client table.
struct ClientStatus {
    uint32_t threadId;
    uint32_t processId;  // 0 when the system would not say
    uint8_t tag;
    uint8_t state;       // CLIENT_STUCK, CLIENT_ENDED
    uint8_t reserved[2];
    uint32_t lastFailure;     // the system's code for the last post that failed; 0 when none did
    uint64_t registeredAtMs;  // ms since 1970, UTC
    uint64_t posted;          // notifications posted to it
    uint64_t failed;          // notifications that could not be posted to it
    char exeName[CLIENT_EXE_NAME_SIZE];  // its program's file name, cut to fit, zero-ended; "" when unknown
};

struct BrokerStatusArea {
    StatusHeader header;
    LineStatus line;
    BrokerCounts counts;
    ClientStatus clients[STATUS_CLIENTS];
};

// Readers of other builds (32 and 64 bits, other compilers) map this by offset.
static_assert(offsetof(BrokerStatusArea, line) == 16, "line offset");
static_assert(offsetof(LineStatus, parity) == 4, "parity offset");
static_assert(offsetof(LineStatus, changedAtMs) == 16, "changedAtMs offset");
static_assert(offsetof(LineStatus, timesLost) == 24, "timesLost offset");
static_assert(sizeof(LineStatus) == 32, "line size");
static_assert(offsetof(BrokerStatusArea, counts) == 48, "counts offset");
static_assert(offsetof(BrokerCounts, requests) == 32, "requests offset");
static_assert(sizeof(BrokerCounts) == 72, "counts size");
static_assert(offsetof(BrokerStatusArea, clients) == 120, "clients offset");
static_assert(offsetof(ClientStatus, registeredAtMs) == 16, "registeredAtMs offset");
static_assert(offsetof(ClientStatus, exeName) == 40, "exeName offset");
static_assert(sizeof(ClientStatus) == 72, "client entry size");
static_assert(sizeof(BrokerStatusArea) == 120 + 72 * STATUS_CLIENTS, "status block size");

// Writes "TALVIREN_<portNumber>_STATUS" into name; false if it did not fit.
bool StatusAreaName(int portNumber, char* name, size_t size);

// The settings in a line's codes, and back.
void SetLineSettings(LineStatus& line, const PortSettings& settings);
PortSettings LineSettingsOf(const LineStatus& line);

// The broker's side. Every change goes in between a Begin and an End, so a
// reader never takes a snapshot that holds half of it; the header is written
// at the first Begin. Nothing is allocated and no system call made, so the
// receive path may count through it.
void BeginStatusChange(BrokerStatusArea& area);
void EndStatusChange(BrokerStatusArea& area);

// Clears what an earlier broker may have left (counts, clients) and notes
// the start, as one change.
void StartStatus(BrokerStatusArea& area, uint64_t startedAtMs);

// Puts line into the block as one change.
void PublishLine(BrokerStatusArea& area, const LineStatus& line);

// The broker's own block, set at start-up when it publishes its status;
// null otherwise, and then the counting below does nothing.
extern BrokerStatusArea* g_statusArea;

// What the broker counts as it goes: a request handled, a burst read from
// the port into the ring, bytes the port took from a send. Each is one
// change of the block, a few stores.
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

// A reader's side: copies the block into copy, taking only a whole snapshot;
// tries a few times while the broker writes.
SnapshotResult ReadStatusSnapshot(const volatile BrokerStatusArea& area, BrokerStatusArea& copy);
