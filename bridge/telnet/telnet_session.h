// Telnet with the COM port control option (RFC 2217) on one connection of
// the network bridge: what the peer's bytes amount to, and what the bridge
// owes the peer in answer. Portable; the bridge program does the sockets.
#pragma once

#include "com_port_control.h"
#include "option_negotiation.h"
#include "telnet_parser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the broker's port really is; the bridge cannot change it (the broker owns the port).
struct LineSettings {
    uint32_t baudRate = 115200;
    uint8_t dataBits = 8;   // 5..8
    uint8_t parity = 1;     // RFC 2217 values: 1 NONE, 2 ODD, 3 EVEN, 4 MARK, 5 SPACE
    uint8_t stopBits = 1;   // RFC 2217 values: 1 ONE, 2 TWO, 3 ONE5
};

// What one chunk of peer input amounted to (FromPeer appends to it; the caller clears it).
struct PeerInput {
    std::vector<uint8_t> toDevice;   // data bytes for the device, 0xFF undoubled
    std::vector<uint8_t> toPeer;     // telnet answers owed to the peer, in order
    std::vector<std::string> notes;  // lines for the bridge's log, e.g. a refused setting
    bool purgeReceive = false;       // the peer asked to drop what it has not received yet
};

// Telnet with the COM port control option on one connection.
class TelnetSession {
public:
    explicit TelnetSession(const LineSettings& line);
    // The negotiation the bridge opens with (appended to toPeer).
    void Start(std::vector<uint8_t>& toPeer);
    // Feeds bytes as they came off the socket, in any split.
    void FromPeer(const uint8_t* data, size_t size, PeerInput& out);
    // Device bytes as the peer must get them (0xFF doubled), appended to toPeer.
    static void EncodeData(const uint8_t* data, size_t size, std::vector<uint8_t>& toPeer);

private:
    void Handle(const TelnetItem& item, PeerInput& out);
    void Negotiate(uint8_t verb, uint8_t option, std::vector<uint8_t>& toPeer);
    bool ComPortAgreed() const;

    LineSettings line_;
    TelnetParser parser_;
    OptionNegotiation options_;
    ComPortControl comPort_;
};
