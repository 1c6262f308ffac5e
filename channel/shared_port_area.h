// The named block of shared memory through which the broker and its clients
// exchange bulk data: the receive ring, which only the broker writes, and the
// send buffer, which clients fill before a send request.
//
// Who writes what: the broker writes RingData, WritePos and SendFlag (only ever
// to 0); clients write SendBuffer, SendFlag and the reserved bytes. The block
// holds no lock: WritePos moves only after the bytes it covers are stored.
#pragma once

#include "broker_protocol.h"

#include <cstddef>
#include <cstdint>

struct SharedPortArea {
    uint8_t Reserved[24];  // left to the clients
    int32_t SendFlag;
    uint8_t SendBuffer[SEND_BUFFER_SIZE];
    uint8_t RingData[RING_SIZE];
    int32_t WritePos;  // where the next received byte goes
};

// Clients map this block by offset, so its layout must never drift.
static_assert(offsetof(SharedPortArea, SendFlag) == 24, "SendFlag offset");
static_assert(offsetof(SharedPortArea, SendBuffer) == 28, "SendBuffer offset");
static_assert(offsetof(SharedPortArea, RingData) == 2076, "RingData offset");
static_assert(offsetof(SharedPortArea, WritePos) == 411676, "WritePos offset");
static_assert(sizeof(SharedPortArea) == SHARED_AREA_SIZE, "block size");

// The mapped view, set once at start-up and kept for the life of the process.
extern SharedPortArea* g_sharedArea;

// Writes "TALVIREN_<portNumber>_" into name; returns false if it did not fit.
bool SharedAreaName(int portNumber, char* name, size_t size);

// A WritePos outside the ring can only come from a client that scribbled on
// it; broker and readers alike take it as 0.
int32_t ClampRingPos(int32_t pos);

// The position at which the next append will start: WritePos, clamped.
int32_t RingStartPos();

// The forward distance, in bytes written, from ring offset `from` to ring
// offset `to`: 0 to RING_SIZE - 1.
int32_t RingDistance(int32_t from, int32_t to);

// Copies count bytes starting at ring offset start into out, wrapping at the
// ring's end. start must be in 0..RING_SIZE - 1 and count in 0..RING_SIZE.
void CopyFromRing(const uint8_t* ring, int32_t start, int32_t count, uint8_t* out);

// Appends length bytes to the ring at WritePos, wrapping at its end, and moves
// WritePos past them once all are stored. Returns the start position. A length
// outside 0..RING_SIZE writes nothing.
int32_t RingWrite(const uint8_t* data, int32_t length);
