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

// The same attempt made through the broker's own port class, as its attempts
// to take a line back are made (the open that throws, the exception caught
// and its error text taken, the port closed): this thread's CPU time an
// attempt, over `count` of them. Throws when one takes.
double PortClassAttemptSeconds(const std::string& name, int count);

// A push broker's attempts while its line is gone, made bare in this
// program for `seconds`: a wait of a second as at the back-off's limit
// (MsgWaitForMultipleObjectsEx), a look at the message queue (PeekMessageA),
// and an attempt through the broker's port class, as its loop makes them.
// This program's CPU time an attempt; its other threads should be idle
// meanwhile. Throws when an attempt takes.
double PacedAttemptSeconds(const std::string& name, double seconds);
