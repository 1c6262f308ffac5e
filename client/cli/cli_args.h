// The command line of broker_cli, read into a CliCommand. Portable, so that
// every form of it is tested without Windows.
#pragma once

#include "client_program_options.h"
#include "port_settings.h"

#include <cstdint>
#include <string>
#include <vector>

enum class CliCommandKind { List, Query, Register, Send, Monitor, Terminal, Start, Quit, Status, Top };
enum class MonitorFormat { Text, Hex };

// Which broker (a thread id, else the one on a port number, else the only
// one), the time-out and the tick come first, as every client program has them.
struct CliCommand : ClientProgramOptions {
    CliCommandKind kind = CliCommandKind::List;  // when asked is Run

    uint8_t tag = 0;                // query, register, send, monitor, terminal
    uint32_t seconds = 0;           // register, monitor: 0 means until stopped
    MonitorFormat format = MonitorFormat::Text;
    std::vector<uint8_t> data;      // send text or hex
    std::string filePath;           // send file
    std::string lineEnd = "\r\n";   // terminal: added to each typed line
    bool json = false;              // status --json

    std::string portName;           // start
    int32_t baudRate = 115200;
    // start: a broker for people, unless told otherwise: one that reads as
    // bytes arrive (not --no-push), publishes its line and status (not
    // --no-status) and serves on after its last client (not --no-stay).
    bool push = true;
    bool status = true;
    bool stay = true;
    bool quietReads = false;        // start: --quiet-reads, no log line a burst
    PortSettings line;              // start: --line, --parity, ... as the broker takes them
    std::string logPath;
    std::string exePath;
};

// Reads args (without the program name). Options come before the command, so
// that text to send may start with "-". --help (-h), --version and the
// command help ask for the usage or the version instead of a run (asked):
// nothing after the options is read. False, with the reason in error, when
// the args do not make a command.
bool ParseCommandLine(const std::vector<std::string>& args, CliCommand& command, std::string& error);
