// What the exit status of a client program of the project says: broker_cli
// and broker_bridge give the same number for the same failure, and their
// usages tell each number in the same words. Portable.
#pragma once

#include "client_error.h"

enum ExitStatus {
    EXIT_DONE = 0,
    EXIT_BAD_COMMAND_LINE = 1,
    EXIT_NO_BROKER = 2,  // none found, or it ended
    EXIT_TAG_TAKEN = 3,
    EXIT_TIMED_OUT = 4,
    EXIT_OVERRUN = 5,
    EXIT_SEND_BUFFER_BUSY = 6,
    EXIT_OTHER_FAILURE = 7,
    EXIT_CANNOT_LISTEN = 8,  // broker_bridge: its listening address cannot be had
    EXIT_SEVERAL_BROKERS = 9,  // one broker was meant and more than one runs
    EXIT_LINE_SERVED = 10      // broker_cli start: another broker serves the port number
};

// The status of a program that ends for that failure of the client library.
ExitStatus ExitStatusOf(ClientErrorKind kind);

// What the status means, as a usage tells it after the number: "tag taken".
const char* ExitStatusDescription(ExitStatus status);
