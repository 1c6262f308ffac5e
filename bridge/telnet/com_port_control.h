// The COM port control option (RFC 2217) as an access server that reports the
// broker's port and cannot change it: every setting is answered with what
// the port really has, and a request for another value becomes a note for
// the log.
#pragma once

#include "line_settings.h"
#include "peer_input.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ComPortControl {
public:
    // Takes one subnegotiation of the option (body: the command byte and its
    // value, 0xFF undoubled) and appends its answer, note or purge to out.
    void Handle(const LineSettings& line, const uint8_t* body, size_t size, PeerInput& out);

    // NOTIFY-MODEMSTATE with the lines as the bridge reports them, under the
    // peer's mask.
    void NotifyModemState(std::vector<uint8_t>& toPeer) const;

private:
    void Control(const uint8_t* value, size_t size, PeerInput& out) const;
    void Purge(const uint8_t* value, size_t size, PeerInput& out) const;
    void Signature(const uint8_t* value, size_t size, PeerInput& out) const;
    void Setting(const LineSettings& line, uint8_t command, const uint8_t* value, size_t size,
                 PeerInput& out) const;
    void SetMask(uint8_t command, uint8_t& mask, const uint8_t* value, size_t size, PeerInput& out);

    uint8_t m_lineStateMask = 0;  // RFC 2217's defaults
    uint8_t m_modemStateMask = 0xFF;
};
