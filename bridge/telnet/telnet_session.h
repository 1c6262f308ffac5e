// Telnet with the COM port control option (RFC 2217) on one connection of
// the network bridge: what the peer's bytes amount to, and what the bridge
// owes the peer in answer. Portable; the bridge program does the sockets.
#pragma once

#include "com_port_control.h"
#include "line_settings.h"
#include "option_negotiation.h"
#include "peer_input.h"
#include "telnet_parser.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Telnet with the COM port control option on one connection.
class TelnetSession {
public:
    explicit TelnetSession(const LineSettings& line);
    // The negotiation the bridge opens with (appended to toPeer).
    void Start(std::vector<uint8_t>& toPeer);
    // Feeds bytes as they came off the socket, in any split.
    void FromPeer(const uint8_t* data, size_t size, PeerInput& out);
    // The line as it is now, once it has changed (gone down or come back): a
    // peer that agreed to COM port control is owed the modem lines that
    // changed (appended to toPeer); every later answer tells the new line.
    void SetLine(const LineSettings& line, std::vector<uint8_t>& toPeer);
    // Device bytes as the peer must get them (0xFF doubled), appended to toPeer.
    static void EncodeData(const uint8_t* data, size_t size, std::vector<uint8_t>& toPeer);

private:
    void Handle(const TelnetItem& item, PeerInput& out);
    void Negotiate(uint8_t verb, uint8_t option, std::vector<uint8_t>& toPeer);
    bool ComPortAgreed() const;

    LineSettings m_line;
    TelnetParser m_parser;
    OptionNegotiation m_options;
    ComPortControl m_comPort;
};
