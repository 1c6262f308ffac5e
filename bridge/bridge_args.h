// The command line of broker_bridge, read into BridgeOptions. Portable, so
// that every form of it is tested without Windows.
#pragma once

#include "allowed_addresses.h"
#include "client_program_options.h"
#include "program_usage.h"

#include <cstdint>
#include <string>
#include <vector>

// The largest --max-clients: every connection costs the loop a look at its
// socket on each network event, and that look is a server request under wine.
const uint32_t MAX_CLIENTS_LIMIT = 64;

// The broker (as broker_cli chooses one), the time-out and the tick come
// first, as every client program has them.
struct BridgeOptions : ClientProgramOptions {
    // Loopback unless told otherwise: serving other machines is always asked for.
    std::string listenHost = "127.0.0.1";
    uint16_t listenPort = 2217;  // 0: any free port, told in the log
    bool raw = false;            // bytes as they are, no telnet
    uint8_t tag = 217;
    uint32_t maxClients = 16;
    // Bytes a connection may be owed before it counts as one that stopped reading.
    uint32_t backlogBytes = 1024 * 1024;
    // How long a client's bytes that the port does not take are sent again,
    // the client not read meanwhile, before they are dropped.
    uint32_t holdMs = 5000;
    // The clients served, by address; empty: every one that reaches listenHost.
    std::vector<AddressBlock> allowed;
};

// Reads args (without the program name): options only. --help (-h) and
// --version ask for the usage or the version instead of a run (asked):
// nothing after them is read. False, with the reason in error, when the args
// do not make a command.
bool ParseBridgeArgs(const std::vector<std::string>& args, BridgeOptions& options, std::string& error);

// HOST:PORT, the host a name or an IPv4 address, or an IPv6 address in
// brackets ("[::1]:2217"); the port 0 to 65535. False for anything else.
bool ParseListenAddress(const std::string& text, std::string& host, uint16_t& port);

// What broker_bridge tells of itself on --help, --version and a command line
// it refuses: its name, and its usage (options from the table the parser
// reads, and exit statuses), each line ending in "\n".
const ProgramText& BridgeProgram();
