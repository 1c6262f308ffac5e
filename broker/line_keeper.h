// A push-mode broker's hold on a line that may go away and come back: a USB
// adapter unplugged and plugged in again, a virtual line torn down and made
// anew under the same name.
//
// "Gone" needs no list of error codes, which differ from driver to driver: a
// port call failed, and asking the port for its errors (ClearCommError) then
// fails too. The keeper then closes the port, logs once, and tries to open
// the same name again on a back-off that ends at one attempt a second, with
// no line per attempt. "Back" means opened and set up exactly as at start-up;
// an open alone is not enough (a COM name whose device is gone may still
// open). Clients stay registered throughout and the ring keeps its place;
// while the line is down nothing waits to be read and a send writes nothing,
// at once, without waiting for the line.
//
// Asking for the port's errors is also what acknowledges a line error: a
// driver that aborts reads on an error refuses every read until then.
#pragma once

#include "serial_link.h"
#include "wake_backoff.h"

#include <cstdint>
#include <functional>
#include <string>

// What the keeper needs of the port beyond reading and writing.
class PortReopener {
public:
    virtual ~PortReopener() = default;
    // Lets go of the port and of whatever waits on it.
    virtual void Close() = 0;
    // Opens the port again and sets it up as at start-up; true only when
    // every step took. A failed attempt leaves the port closed.
    virtual bool Reopen() = 0;
};

class LineKeeper : public SerialLink {
public:
    // link is what the broker reads and writes through (the push link), port
    // the plain link to the same port, asked for its errors; none is owned.
    // now gives a millisecond tick (GetTickCount's); portName goes into the
    // log lines. changed is called after the line went down or came back.
    LineKeeper(SerialLink& link, SerialLink& port, PortReopener& reopener,
               std::function<uint32_t()> now, const std::string& portName,
               std::function<void(bool up)> changed = nullptr);

    bool Up() const { return m_up; }
    uint32_t TimesLost() const { return m_timesLost; }
    uint32_t TimesBack() const { return m_timesBack; }

    // After a failure the link did not return (a wake-up read that ended with
    // an error): asks the port for its errors, which acknowledges them, and
    // takes the line for gone when that fails too. False when the line is down.
    bool CheckLine();

    // While the line is down: the time until the next attempt to open it,
    // and the attempt itself when it is due (logs once when the line is back).
    uint32_t RemainingMs() const;
    bool TryReopen();

    // While up, the link's own; a failure is passed on after the line is
    // checked. While down: nothing waits, and a write takes nothing.
    bool BytesWaiting(int32_t& waiting, PortError& error) override;
    bool Read(uint8_t* buffer, int32_t count, int32_t& got, PortError& error) override;
    bool Write(const uint8_t* buffer, int32_t count, int32_t& written, bool& timedOut,
               PortError& error) override;

private:
    void Lose();

    SerialLink& m_link;
    SerialLink& m_port;
    PortReopener& m_reopener;
    std::function<uint32_t()> m_now;
    std::string m_portName;
    std::function<void(bool)> m_changed;
    WakeBackoff m_backoff;
    bool m_up = true;
    uint32_t m_timesLost = 0;
    uint32_t m_timesBack = 0;
};
