// The receive ring as every client knows it from outside: 409600 bytes,
// wrapping at its end. Written out here rather than taken from the broker's
// headers, so that what reads the ring or the log from outside (the soak, the
// benchmarks, the tests' client threads) holds the broker to it. Portable.
#pragma once

#include <cstdint>

const int32_t WIRE_RING_SIZE = 409600;

// The forward distance from ring offset from to ring offset to: 0 to
// WIRE_RING_SIZE - 1. Both must lie in the ring.
int32_t WireRingDistance(int32_t from, int32_t to);

// Where a ring offset lies count bytes on, wrapping at the ring's end.
int32_t WireRingAdvance(int32_t at, int64_t count);

// Copies count bytes (0 to WIRE_RING_SIZE) out of ring from offset start on,
// wrapping at its end. start must lie in the ring.
void CopyOutOfRing(const uint8_t* ring, int32_t start, int32_t count, uint8_t* out);
