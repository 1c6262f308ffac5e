// The arrival watch of a push-mode broker on Windows: an ArrivalWatchWin32 on
// the broker's overlapped port, its exceptions turned into logged, survivable
// failures as the link's are (SerialPortLink).
#pragma once

#include "arrival_watch.h"
#include "arrival_watch_win32.h"
#include "serial_port.h"

#include <windows.h>

#include <memory>

class ArrivalWatchPort : public ArrivalWatch {
public:
    // The port must be open for overlapped I/O and outlive the watch.
    explicit ArrivalWatchPort(CSerialPort& port) : m_port(port) {}

    // Makes the ArrivalWatchWin32 at the first arming, so that a failure to
    // make it is an arming failure like any other.
    bool Arm(PortError& error) override;
    bool Armed() const override { return m_watch && m_watch->Armed(); }
    bool Ended() const override { return m_watch && m_watch->Ended(); }
    bool Settle(uint32_t waitMs, bool& tookByte, uint8_t& byte, PortError& error) override;
    bool Collect(bool& tookByte, uint8_t& byte, PortError& error) override;

    // Signalled when the pending read ends; only while Armed().
    HANDLE Event() const { return m_watch->Event(); }

    // Gives up a pending read (cancelled, its byte if any dropped) before the
    // port is closed; the next arming starts afresh on whatever port is open then.
    void Forget() { m_watch.reset(); }

private:
    CSerialPort& m_port;
    std::unique_ptr<ArrivalWatchWin32> m_watch;
};
