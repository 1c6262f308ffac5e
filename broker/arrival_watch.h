// The arrival watch as push mode's link needs it: a one-byte read kept
// pending on the port, so that the broker wakes when bytes arrive. Portable,
// so that the link is tested with a scripted watch; on Windows it is an
// ArrivalWatchPort (arrival_watch_port_win32.h).
#pragma once

#include "serial_link.h"

#include <cstdint>

class ArrivalWatch {
public:
    virtual ~ArrivalWatch() = default;
    // Starts the pending read, unless one is under way.
    virtual bool Arm(PortError& error) = 0;
    virtual bool Armed() const = 0;
    // Whether the pending read has ended (a byte came, or it failed), without waiting.
    virtual bool Ended() const = 0;
    // Ends the pending read, leaving the watch unarmed: a read still under
    // way gets up to waitMs to end by itself, then is cancelled. tookByte
    // says whether it took a byte, and byte is that byte. False when the read
    // ended with an error.
    virtual bool Settle(uint32_t waitMs, bool& tookByte, uint8_t& byte, PortError& error) = 0;
    // Settle for a read already known to have ended (the caller's wait said
    // so, or Ended() did): its result without another look at whether it
    // ended, which on Windows is a request to the system of its own.
    virtual bool Collect(bool& tookByte, uint8_t& byte, PortError& error)
    {
        return Settle(0, tookByte, byte, error);
    }
};
