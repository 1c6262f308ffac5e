// Starting a broker: its program run on a port at a baud rate, in the mode
// asked for, and waited for until it answers. Portable declarations, made on
// Windows by broker_start_win32.cpp.
#pragma once

#include "broker_info.h"
#include "client_error.h"  // what it throws

#include <cstdint>
#include <string>

// How a broker that StartBroker starts reads its port: only after a message
// (what a broker started without options does, and what every client written
// before push mode expects), or as bytes arrive (--push).
enum class BrokerMode { Ticked, Push };

// Starts exePath with "portName baudRate" as its command line ("--push
// portName baudRate" for BrokerMode::Push), its output appended to logPath
// (or, when logPath is empty, to this process's console), and waits until it
// answers a query. Of this process's handles it inherits the log alone, so
// the broker keeps none of its starter's pipes open. Throws ClientError:
// System when the program cannot be started or the log opened, NoBroker when
// it ends first (its exit code in the text: the port could not be opened, its
// block not made, or it does not know --push), TimedOut when it neither
// answers nor ends within timeoutMs.
BrokerInfo StartBroker(const std::string& exePath, const std::string& portName, int32_t baudRate,
                       const std::string& logPath, uint32_t timeoutMs,
                       BrokerMode mode = BrokerMode::Ticked);
