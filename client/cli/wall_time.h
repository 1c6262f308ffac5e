// Times of the status block (milliseconds since 1970, UTC) as broker_cli
// shows them: on the local clock, and how long ago. Portable: the caller
// says what now is and how far the local clock is from UTC, so the texts are
// tested without a clock or a time zone.
#pragma once

#include <cstdint>
#include <string>

struct WallClock {
    uint64_t nowMs = 0;         // ms since 1970, UTC
    int64_t localOffsetMs = 0;  // the local clock minus UTC
};

// "13:26:47" on the local clock for a time within the last day, else
// "2026-12-16 13:26:47"; "-" for 0, which the block holds for a time it
// could not learn, and "?" for one past the year 9999, which no clock gives
// (the block is another process's, and may hold anything).
std::string LocalTimeText(uint64_t atMs, const WallClock& clock);

// How long before now atMs was, to the two largest units: "42 s",
// "5 min 3 s", "2 h 5 min", "3 d 4 h"; "0 s" for a time not yet past (the
// broker's clock and the reader's may differ by a little).
std::string AgeText(uint64_t atMs, const WallClock& clock);

// "13:26:47 (5 min 3 s ago)", or "-" for 0 and "?" past the year 9999.
std::string WhenText(uint64_t atMs, const WallClock& clock);
