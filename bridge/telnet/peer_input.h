// What one chunk of a telnet peer's input amounts to: the session's parser,
// its negotiation and its COM port control each add their part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The session appends to it; the caller clears it.
struct PeerInput {
    std::vector<uint8_t> toDevice;   // data bytes for the device, 0xFF undoubled
    std::vector<uint8_t> toPeer;     // telnet answers owed to the peer, in order
    std::vector<std::string> notes;  // lines for the bridge's log, e.g. a refused setting
    bool purgeReceive = false;       // the peer asked to drop what it has not received yet
};
