// The COM port control option (RFC 2217) as an access server that reports the
// broker's line and cannot change it: every setting is answered with what
// the line really has, and a request for another value becomes a note for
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

    // NOTIFY-MODEMSTATE with the modem lines as the bridge reports them for
    // line, under the peer's mask.
    void NotifyModemState(const LineSettings& line, std::vector<uint8_t>& toPeer) const;

    // NOTIFY-MODEMSTATE once the line has gone from before to after (down or
    // back up): the lines as they are now, with the delta bit of each that
    // changed, under the peer's mask; nothing when the mask hides the change.
    void NotifyModemChange(const LineSettings& before, const LineSettings& after,
                           std::vector<uint8_t>& toPeer) const;

private:
    void Control(const LineSettings& line, const uint8_t* value, size_t size, PeerInput& out) const;
    void Purge(const uint8_t* value, size_t size, PeerInput& out) const;
    void Signature(const uint8_t* value, size_t size, PeerInput& out) const;
    void Setting(const LineSettings& line, uint8_t command, const uint8_t* value, size_t size,
                 PeerInput& out) const;
    void SetMask(uint8_t command, uint8_t& mask, const uint8_t* value, size_t size, PeerInput& out);

    uint8_t m_lineStateMask = 0;  // RFC 2217's defaults
    uint8_t m_modemStateMask = 0xFF;
};
