// How the protocol target reads its input: the pool of client threads, and
// the values of the steps, drawn mostly from near the edges where the rules
// change (tag 255 against 256, a count of 2048 against 2049, WritePos at the
// ring's end) and now and then from all 32 bits.
#pragma once

#include "fuzz_reader.h"
#include "message_protocol.h"

#include <cstddef>
#include <cstdint>

const uint32_t CLIENT_THREADS[] = {1, 2, 0x3F4, 0x7FFFFFFF, 0x80000001, 0xFFFFFFFF};
const uint32_t CLIENT_THREAD_COUNT = sizeof CLIENT_THREADS / sizeof CLIENT_THREADS[0];

// A thread of the pool.
uint32_t DecodeThread(Reader& in);

// A message from a thread of the pool or from any 32-bit id: one of the
// broker's kinds, with a tag, count or any lParam, or a number it does not
// know.
BrokerMessage DecodeMessage(Reader& in);

// A value a client stores into WritePos: inside the ring, near its end, any
// at all, or an edge just outside it.
int32_t DecodeWritePos(Reader& in);

// Bytes arriving at the port: how many (before the port's room caps them),
// whether the input gives them or a pattern does, and whether the port is
// polled at once (as after a failed GetMessageA) or left for the next message.
struct Arrival {
    size_t length;
    bool fromInput;
    bool poll;
};
Arrival DecodeArrival(Reader& in);

// The outcome of the next count post attempts: 0 (posted), an invalid thread
// id (1444), or another error, which the broker retries.
struct PostScript {
    uint32_t result;
    int count;
};
PostScript DecodePostScript(Reader& in);
