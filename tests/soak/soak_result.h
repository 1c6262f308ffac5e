// What a client process tells the controller, a line each on its standard
// output: that it has registered, that it has read the stream to its end,
// what went wrong, and at its end one line with its counts. Portable.
#pragma once

#include "soak_args.h"

#include <string>

extern const char* const LINE_REGISTERED;
extern const char* const LINE_DRAINED;
extern const char* const LINE_RESULT;
extern const char* const LINE_ERROR;

// A client's counts, kept by the client and read back by the controller.
struct ClientCounts {
    unsigned long long frames = 0;     // sent, each in one request (cut short ones among them)
    unsigned long long sentBytes = 0;  // the whole length of each of those
    unsigned long long unsent = 0;     // requests answered with nothing written (the line gone); sent again
    unsigned long long cutShort = 0;   // frames of which the port took only a part
    unsigned long long received = 0;   // bytes of the device's stream, each checked
    unsigned long long bursts = 0;
    long long lost = 0;                // bytes the library or the ring said were overwritten
    long maxLag = 0;                   // furthest behind the broker's WritePos, in ring bytes
    unsigned long long cycles = 0;     // registrations of a churn client that ran their course
    unsigned long long queries = 0;
    unsigned long long registrations = 0;
    unsigned long long refusals = 0;   // registrations refused, as they had to be
    unsigned long long firstOffset = 0;  // stream offset of the first byte received
};

std::string ResultLine(const ClientArgs& args, const ClientCounts& counts);

// Reads the result line out of everything the client wrote; false when there
// is none, or it does not read.
bool ParseResult(const std::string& output, ClientCounts& counts);
