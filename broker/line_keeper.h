// A push-mode broker's hold on a line that may go away and come back: a USB
// adapter unplugged and plugged in again, a virtual line torn down and made
// anew under the same name.
//
// "Gone" needs no list of error codes, which differ from driver to driver: a
// port call failed, and asking the port for its errors (ClearCommError) then
// fails too. The keeper then closes the port and logs once; when it is asked
// to (push mode paces the attempts, push_mode.h), it opens the same name
// again, and logs once when the line is back, with no line per attempt.
// "Back" means opened as at start-up and answering (port_opening.h): an open
// alone is not enough (a COM name whose device is gone may still open).
// Clients stay registered throughout and the ring keeps its place; while the
// line is down nothing waits to be read and a send writes nothing, at once,
// without waiting for the line.
//
// Asking for the port's errors is also what acknowledges a line error: a
// driver that aborts reads on an error refuses every read until then.
#pragma once

#include "push_port.h"
#include "serial_link.h"

#include <functional>
#include <string>

class LineKeeper : public SerialLink {
public:
    // link is what the broker reads and writes through (the push link), port
    // the port under it, whose plain link is asked for its errors; neither is
    // owned. portName goes into the log lines. changed is called after the
    // line went down or came back.
    LineKeeper(SerialLink& link, PushPort& port, const std::string& portName,
               std::function<void(bool up)> changed);

    bool Up() const { return m_up; }

    // After a failure the link did not return (a wake-up read that ended with
    // an error): asks the port for its errors, which acknowledges them, and
    // takes the line for gone when that fails too. False when the line is down.
    bool CheckLine();

    // While the line is down: one attempt to open the port again; logs once
    // when the line is back. True when it is up afterwards.
    bool Reopen();

    // While up, the link's own; a failure is passed on after the line is
    // checked. While down: nothing waits, and a write takes nothing.
    bool BytesWaiting(int32_t& waiting, PortError& error) override;
    bool Read(uint8_t* buffer, int32_t count, int32_t& got, PortError& error) override;
    bool Write(const uint8_t* buffer, int32_t count, int32_t& written, bool& timedOut,
               PortError& error) override;

private:
    void Lose();

    SerialLink& m_link;
    PushPort& m_port;
    std::string m_portName;
    std::function<void(bool)> m_changed;
    bool m_up = true;
};
