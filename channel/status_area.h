// The broker's second named block, "TALVIREN_<port number>_STATUS": what it
// tells clients of its line (the settings it holds, whether the line is up,
// how often it was lost and came back). Only the broker writes it, and only a
// broker asked to publish it makes it (it answers CAPABILITY_STATUS); clients
// map it read-only.
//
// The broker publishes whole snapshots under a sequence number: odd while it
// writes, even once the snapshot is whole. A reader copies the block and takes
// the copy only when the number was even and unchanged across the copy, so it
// never acts on a half-written one. Fields are only ever added at the end,
// with a new version and size; a reader takes what its version knows of.
#pragma once

#include "port_settings.h"

#include <cstddef>
#include <cstdint>

const uint32_t STATUS_MAGIC = 0x54534250;  // "PBST" in memory
const uint32_t STATUS_VERSION = 1;

struct StatusHeader {
    uint32_t magic;
    uint32_t version;
    uint32_t size;      // bytes of the whole block as this broker lays it out
    uint32_t sequence;  // odd while a snapshot is being written
};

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

struct BrokerStatusArea {
    StatusHeader header;
    LineStatus line;
};

// Readers of other builds (32 and 64 bits, other compilers) map this by offset.
static_assert(offsetof(BrokerStatusArea, line) == 16, "line offset");
static_assert(offsetof(LineStatus, parity) == 4, "parity offset");
static_assert(offsetof(LineStatus, changedAtMs) == 16, "changedAtMs offset");
static_assert(offsetof(LineStatus, timesLost) == 24, "timesLost offset");
static_assert(sizeof(LineStatus) == 32, "line size");
static_assert(sizeof(BrokerStatusArea) == 48, "status block size");

// Writes "TALVIREN_<portNumber>_STATUS" into name; false if it did not fit.
bool StatusAreaName(int portNumber, char* name, size_t size);

// The settings in a line's codes, and back.
void SetLineSettings(LineStatus& line, const PortSettings& settings);
PortSettings LineSettingsOf(const LineStatus& line);

// The broker's side: puts line into the block as one snapshot (the header is
// written on the first call).
void PublishLine(BrokerStatusArea& area, const LineStatus& line);

enum class SnapshotResult {
    Whole,      // copy holds one whole snapshot
    Busy,       // the broker was writing throughout the tries: ask again
    NotStatus   // the block is not one this reader knows (magic, version or size)
};

// A reader's side: copies the block into copy, taking only a whole snapshot;
// tries a few times while the broker writes.
SnapshotResult ReadStatusSnapshot(const volatile BrokerStatusArea& area, BrokerStatusArea& copy);
