// The command line of broker_cli, read into a CliCommand. Portable, so that
// every form of it is tested without Windows.
#pragma once

#include "exit_status.h"
#include "number_text.h"

#include <cstdint>
#include <string>
#include <vector>

enum class CliCommandKind { Help, Version, List, Query, Register, Send, Monitor, Terminal, Start, Quit };
enum class MonitorFormat { Text, Hex };

struct CliCommand {
    CliCommandKind kind = CliCommandKind::Help;

    // Which broker: a thread id, else the one on a port number, else the only one.
    bool haveBrokerThread = false;
    uint32_t brokerThread = 0;
    bool havePortNumber = false;
    int32_t portNumber = 0;

    uint32_t timeoutMs = 5000;
    uint32_t tickMs = 50;

    uint8_t tag = 0;                // query, register, send, monitor, terminal
    uint32_t seconds = 0;           // register, monitor: 0 means until stopped
    MonitorFormat format = MonitorFormat::Text;
    std::vector<uint8_t> data;      // send text or hex
    std::string filePath;           // send file
    std::string lineEnd = "\r\n";   // terminal: added to each typed line

    std::string portName;           // start
    int32_t baudRate = 115200;
    bool push = true;               // start: a broker that reads as bytes arrive (not --no-push)
    std::string logPath;
    std::string exePath;
};

// Reads args (without the program name). Options come before the command, so
// that text to send may start with "-". --help (-h) and --version are whole
// commands: nothing after them is read. False, with the reason in error, when
// the args do not make a command.
bool ParseCommandLine(const std::vector<std::string>& args, CliCommand& command, std::string& error);

// Pairs of hex digits, optionally separated by spaces, colons, commas or
// dashes, each pair optionally written 0x..: "48 65 6C", "48656c", "0x48,0x65".
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& bytes, std::string& error);

// Text with the escapes \r \n \t \0 \\ and \xHH (two hex digits).
bool ParseEscapedText(const std::string& text, std::vector<uint8_t>& bytes, std::string& error);

// The usage text: commands, options (from the same table the parser reads)
// and exit statuses, each line ending in "\n".
const std::string& CliUsage();

// "broker_cli 0.3.0\n": the build's version.
std::string CliVersionLine();
