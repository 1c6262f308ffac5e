// When a push-mode broker tries again what failed: its wake-up source while
// the line is up, the port itself while the line is down.
//
// On a line that has gone, the pending read that wakes the broker ends at
// once with an error, and arming it again would end the same way; a port
// that is gone fails each open. Without a pause the broker would spin at
// full speed and log without end. Each failure is one step of a back-off,
// 10 ms doubling up to 1 s; a success (a byte the source brings, a port
// that is back) starts the next failure from 10 ms again. During a step the
// broker waits for messages alone, with the step's remaining time as its
// time-out, and keeps answering them.
//
// Times are a millisecond tick that may wrap (GetTickCount's); only
// differences of ticks are used.
#pragma once

#include <cstdint>

class RetryBackoff {
public:
    // What failed worked: the next failure starts a new run.
    void Succeeded();

    // It failed at nowMs: no new try until the returned delay has passed.
    // The delay doubles with each failure of a run, up to its longest.
    uint32_t Failed(uint32_t nowMs);

    // Whether it may be tried at nowMs; ends a step whose delay has passed.
    bool MayTry(uint32_t nowMs);

    // What is left of the current step at nowMs; 0 when no step holds it back.
    uint32_t RemainingMs(uint32_t nowMs) const;

private:
    uint32_t m_stepMs = 0;  // the current step's delay; 0 when none runs
    uint32_t m_failedAt = 0;
    uint32_t m_nextStepMs = 0;  // 0: the next failure is the first of a run
};
