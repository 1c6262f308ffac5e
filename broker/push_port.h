// What push mode needs of its port beyond the decisions, which are push
// mode's own (push_mode.h): the port's plain link, the wake-up read on it,
// and letting go of the port and opening it again. On Windows the real port
// (push_port_win32.h); in tests, a script.
#pragma once

#include "arrival_watch.h"
#include "serial_link.h"
#include "settings_taken.h"

class PushPort {
public:
    virtual ~PushPort() = default;
    // The plain link: reads, writes, and the count of bytes waiting, which
    // also asks the port for its errors (and so acknowledges a line error).
    virtual SerialLink& Link() = 0;
    // The wake-up read on the same port.
    virtual ArrivalWatch& Watch() = 0;
    // Lets go of the port and of the watch's read.
    virtual void Close() = 0;
    // Opens the port again as the start-up did; true when it counts as back
    // (port_opening.h). A failed attempt leaves the port closed.
    virtual bool Reopen() = 0;
    // What the port took at the last open that counted.
    virtual TakenSettings Taken() const = 0;
};
