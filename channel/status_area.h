// The broker's second named block, "TALVIREN_<port number>_STATUS": what it
// tells clients of its line (the settings it holds, whether the line is up,
// how often it was lost and came back), what it has counted since it started,
// and every client in its table. Only the broker writes it (status_counting.h,
// the broker's own), and only a broker asked to publish it makes it (it
// answers CAPABILITY_STATUS); clients map it read-only.
//
// The broker publishes whole snapshots under a sequence number
// (snapshot_sequence.h), so a reader never acts on a half-written one.
#pragma once

#include "port_settings.h"
#include "snapshot_sequence.h"

#include <cstddef>
#include <cstdint>
#include <string>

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
// every other number as one kind (status_counting.h's RequestKindOf).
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
// (client_table.h's MAX_CLIENTS, which status_counting.cpp checks). Its own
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
    static constexpr uint32_t MAGIC = STATUS_MAGIC;
    static constexpr uint32_t VERSION = STATUS_VERSION;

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
static_assert(offsetof(LineStatus, push) == 10 && offsetof(LineStatus, up) == 11, "push and up offsets");
static_assert(offsetof(LineStatus, timesBack) == 28, "timesBack offset");
static_assert(sizeof(LineStatus) == 32, "line size");
static_assert(offsetof(BrokerStatusArea, counts) == 48, "counts offset");
static_assert(offsetof(BrokerCounts, bytesRead) == 8 && offsetof(BrokerCounts, bursts) == 24, "byte counts offsets");
static_assert(offsetof(BrokerCounts, requests) == 32, "requests offset");
static_assert(offsetof(BrokerCounts, clientCount) == 64, "clientCount offset");
static_assert(sizeof(BrokerCounts) == 72, "counts size");
static_assert(offsetof(BrokerStatusArea, clients) == 120, "clients offset");
static_assert(offsetof(ClientStatus, tag) == 8 && offsetof(ClientStatus, lastFailure) == 12, "tag offsets");
static_assert(offsetof(ClientStatus, registeredAtMs) == 16, "registeredAtMs offset");
static_assert(offsetof(ClientStatus, posted) == 24 && offsetof(ClientStatus, failed) == 32, "posted offsets");
static_assert(offsetof(ClientStatus, exeName) == 40, "exeName offset");
static_assert(sizeof(ClientStatus) == 72, "client entry size");
static_assert(sizeof(BrokerStatusArea) == 120 + 72 * STATUS_CLIENTS, "status block size");

// "TALVIREN_<portNumber>_STATUS".
std::string StatusAreaName(int32_t portNumber);

// The settings in a line's codes, and back.
void SetLineSettings(LineStatus& line, const PortSettings& settings);
PortSettings PortSettingsOf(const LineStatus& line);

// The entries of a snapshot's clients[] to read: its count, but never past
// the table, whatever the block said.
uint32_t ClientsIn(const BrokerStatusArea& status);
