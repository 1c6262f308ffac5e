// The platform's own part of taking a line back: the calls with which a push
// broker opens its port, made bare in this program, on a line that is there
// (an open that takes) and on one that has gone (an attempt that fails).
#pragma once

#include <string>
#include <vector>

// Seconds of wall time of each of `count` opens of the port end `name` as
// the push broker opens it: overlapped, its time-outs, its settings read,
// set and read back, its queue sizes; closed again. No broker may hold the
// end. Throws std::runtime_error when one fails.
std::vector<double> BareOpens(const std::string& name, int count);

// The same on a line that has gone: `count` attempts, each of which must
// fail (under wine CreateFileA still takes the name; reading the settings
// fails), timed together. Throws when one takes.
struct AttemptCost {
    double cpuSeconds;     // this thread's CPU time an attempt
    double wallSeconds;    // wall time an attempt
    std::string failedAt;  // the call that failed, the last time
    unsigned long error;   // and its error code
};
AttemptCost BareFailedAttempts(const std::string& name, int count);
