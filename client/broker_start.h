// Starting a broker: its program run on a port at a baud rate, in the mode
// asked for, and waited for until it answers. Portable declarations, made on
// Windows by broker_start_win32.cpp.
#pragma once

#include "broker_info.h"
#include "client_error.h"  // what it throws
#include "port_settings.h"

#include <cstdint>
#include <string>

// How a broker that StartBroker starts reads its port: only after a message
// (what a broker started without options does, and what every client written
// before push mode expects), or as bytes arrive (--push).
enum class BrokerMode { Ticked, Push };

// Starts exePath with "portName baudRate" as its command line ("--push
// portName baudRate" for BrokerMode::Push), its output appended to logPath
// (or, when logPath is empty, to nowhere), and waits until it answers a
// query. Of this process's handles it inherits the log alone, and it is
// started detached from this process's console, so the broker keeps none of
// its starter's pipes open and closing the starter's console window does not
// end it. (Under wine every child process keeps its starter's standard error
// whatever it is given: a caller that captures standard error waits there
// for the broker's end.) Throws ClientError: BadArgument, before any process
// starts, for a port name that is empty, holds white space or a quote, or
// begins with "--" (start_arguments.h); System when the program cannot be
// started or the log opened (the system's words for why); LineServed when it
// ends at once because another broker serves its port number; NoBroker when
// it ends first for any other reason (its exit code in the text, with the
// port and the reason the broker gave, read back from its output: the port
// could not be opened, and the system's words for why; its block not made;
// an option it does not know); TimedOut when it neither answers nor ends
// within timeoutMs.
BrokerInfo StartBroker(const std::string& exePath, const std::string& portName, int32_t baudRate,
                       const std::string& logPath, uint32_t timeoutMs,
                       BrokerMode mode = BrokerMode::Ticked);

// What a broker is started with beyond its port and rate.
struct BrokerStartOptions {
    BrokerMode mode = BrokerMode::Ticked;
    // The line's framing, flow control and held control lines. The defaults
    // add nothing to the command line, so the broker is started exactly as
    // one given no settings; any other gives it the words that set them, and
    // it publishes its line (BrokerInfo::status).
    PortSettings line;
    // --status: it publishes its line even with the default settings.
    bool status = false;
    // --stay: it serves on when its last client unregisters, until told to
    // quit. Off here, as it is for a broker given no options: a program that
    // starts a broker for itself gets the broker's own rules unless it asks.
    bool stay = false;
    // --quiet-reads: its log leaves out the line of each burst read.
    bool quietReads = false;
};

// As above, with the options' settings; throws ClientError(BadArgument),
// before any process starts, for settings no port can hold, and NoBroker
// when the port refuses them (the broker then ends before it serves).
BrokerInfo StartBroker(const std::string& exePath, const std::string& portName, int32_t baudRate,
                       const std::string& logPath, uint32_t timeoutMs,
                       const BrokerStartOptions& options);
