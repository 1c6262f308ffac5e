// The arrival watch, waking for a port's input: a one-byte read kept pending
// on a port opened with PortIo::Overlapped. Its event is signalled when a
// byte arrives, so a thread that waits for its message queue can wait for the
// port as well (MsgWaitForMultipleObjectsEx), about a tenth of a millisecond
// after the byte, where the driver's own comm events come milliseconds late.
// The broker uses it through its portable side, ArrivalWatch
// (broker/arrival_watch.h).
//
// The byte the read takes is the first of what arrived: whoever reads the
// port next must take it first, so nothing leaves the watch but through
// Settle. Throws CSerialException* like the port; not for more than one thread.
#pragma once

#include "owned_handle_win32.h"
#include "serial_port.h"

#include <windows.h>

#include <cstdint>

class ArrivalWatchWin32 {
public:
    // Watches the port, which must stay open and overlapped while the watch lives.
    explicit ArrivalWatchWin32(CSerialPort& port);
    // Cancels a read still pending.
    ~ArrivalWatchWin32();
    ArrivalWatchWin32(const ArrivalWatchWin32&) = delete;
    ArrivalWatchWin32& operator=(const ArrivalWatchWin32&) = delete;

    // Starts the pending read, unless one is under way.
    void Arm();
    bool Armed() const { return m_armed; }

    // Signalled once the pending read has ended; wait on it, never reset it.
    HANDLE Event() const { return m_event.Get(); }

    // Whether the pending read has ended (a byte came, or it failed), without waiting.
    bool Ended() const;

    // Ends the pending read and hands over its byte. A read still under way
    // is given up to waitMs to end by itself (a byte that the driver already
    // counts as waiting is on its way to it), then cancelled. True when a
    // byte came; false when none did, or nothing was armed. A read that
    // failed throws, and leaves the watch unarmed.
    bool Settle(uint8_t& byte, DWORD waitMs);

    // Settle for a read known to have ended (its event was found signalled):
    // takes its result without looking at the event again. Called while the
    // read is still under way, it waits for it to end.
    bool Collect(uint8_t& byte);

private:
    bool Finish(bool cancelled, uint8_t& byte);

    CSerialPort& m_port;
    OwnedHandle m_event;
    OVERLAPPED m_overlapped;
    uint8_t m_byte;
    bool m_armed;
};
