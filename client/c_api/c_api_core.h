// What the C interface decides without Windows, so that it is tested natively:
// the result code of each failure, the failure text kept for each thread, the
// caller's options and line settings, and the hand-out of a burst or of the
// line's status into the caller's structure.
#pragma once

#include "broker_client.h"
#include "broker_line.h"
#include "broker_start.h"
#include "client_error.h"
#include "port_broker_client.h"
#include "ring_reader.h"
#include "status_area.h"

#include <cstdint>
#include <string>

pb_result ResultOf(ClientErrorKind kind);

// Keeps text as the calling thread's last failure (its first
// MAX_FAILURE_TEXT characters) and returns code, for `return Fail(...)`.
const uint32_t MAX_FAILURE_TEXT = 1023;
pb_result Fail(pb_result code, const std::string& text);
// The same for "call: text", without taking memory: for the last line of
// defence, where even a string could fail.
pb_result Fail(pb_result code, const char* call, const char* text) noexcept;

// pb_last_error_text: copies the calling thread's last failure text into
// buffer, cut to capacity - 1 characters and ended with a zero, and returns
// its whole length.
uint32_t CopyFailureText(char* buffer, uint32_t capacity);

// NULL, and every field left 0, take the library's defaults.
ClientOptions OptionsFrom(const pb_options* options);

// What a start call asks of the broker: the mode, --status, --stay and
// --quiet-reads from flags, the
// line from line (NULL: the defaults). Throws ClientError(BadArgument) for a
// flag outside knownFlags or a code out of its range; settings in range that
// no port can hold are StartBroker's to refuse.
BrokerStartOptions StartOptionsFrom(uint32_t flags, uint32_t knownFlags, const pb_line_settings* line);

// pb_line_status_of's answer: out describes line, or, when the broker
// publishes none, out is all zeros and the result PB_NO_STATUS.
pb_result HandOutLine(bool published, const BrokerLine& line, int32_t portNumber,
                      pb_line_status& out);

// pb_status_of's answer out of one whole snapshot (null: the broker
// publishes none, and then out is all zeros, *count 0, the result
// PB_NO_STATUS): out describes it, and the first capacity client entries go
// to clients, their number to *count (count may be null).
pb_result HandOutStatus(const BrokerStatusArea* snapshot, int32_t portNumber, pb_status& out,
                        pb_client_status* clients, uint32_t capacity, uint32_t* count);

// A burst received and not yet handed out, because the caller's buffer was
// too small for it: it waits here for a call with a larger one, so that
// nothing is lost.
class BurstHandOut {
public:
    bool Holding() const { return m_holding; }
    void Hold(RingBurst burst);
    // Describes the held burst in out and copies its bytes to buffer: PB_OK
    // (out.received 1; the burst is given up) or, when it does not fit in
    // capacity, PB_BUFFER_TOO_SMALL (out.received 0, out.size what it needs;
    // the burst is kept). Call only when Holding().
    pb_result HandOut(pb_burst& out, uint8_t* buffer, uint32_t capacity);

private:
    RingBurst m_burst;
    bool m_holding = false;
};

// A pb_burst saying that none came.
pb_burst NoBurst();
