// The named block of shared memory through which the broker and its clients
// exchange bulk data: the receive ring, which only the broker writes, and the
// send buffer, which clients fill before a send request.
//
// Who writes what: the broker writes RingData, WritePos and SendFlag (only ever
// to 0); clients write SendBuffer, SendFlag and the reserved bytes. The block
// holds no lock: WritePos moves only after the bytes it covers are stored.
#pragma once

#include <cstddef>
#include <cstdint>

const int32_t RING_SIZE = 409600;
const int32_t SEND_BUFFER_SIZE = 2048;
const int32_t SHARED_AREA_SIZE = 411680;
const int32_t READ_CHUNK = 10240;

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

// The position at which the next append will start. A WritePos outside the
// ring can only come from a client that scribbled on it; it counts as 0.
int32_t RingStartPos();

// Appends length bytes to the ring at WritePos, wrapping at its end, and moves
// WritePos past them once all are stored. Returns the start position. A length
// outside 0..RING_SIZE writes nothing.
int32_t RingWrite(const uint8_t* data, int32_t length);
