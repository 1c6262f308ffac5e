#include "telnet_parser.h"

#include "telnet_codes.h"

#include <algorithm>

namespace {

bool IsVerb(uint8_t byte)
{
    return byte == TELNET_WILL || byte == TELNET_WONT || byte == TELNET_DO || byte == TELNET_DONT;
}

}  // namespace

size_t TelnetParser::Parse(const uint8_t* data, size_t size, std::vector<uint8_t>& toDevice,
                           TelnetItem& item)
{
    item = TelnetItem();
    const uint8_t* const end = data + size;
    const uint8_t* at = data;
    while (at != end) {
        switch (m_state) {
        case State::Data: {
            const uint8_t* iac = std::find(at, end, TELNET_IAC);
            toDevice.insert(toDevice.end(), at, iac);
            at = iac;
            if (at != end) {
                ++at;
                m_state = State::Command;
            }
            break;
        }
        case State::Command: {
            const uint8_t byte = *at++;
            if (byte == TELNET_IAC) {
                toDevice.push_back(TELNET_IAC);
                m_state = State::Data;
            } else if (IsVerb(byte)) {
                m_verb = byte;
                m_state = State::Option;
            } else if (byte == TELNET_SB) {
                m_body.clear();
                // The whole limit at once, so that no peer can make it grow.
                m_body.reserve(SUBNEGOTIATION_LIMIT);
                m_overlong = false;
                m_state = State::Subnegotiation;
            } else {
                m_state = State::Data;
                item.kind = TelnetItemKind::Command;
                item.code = byte;
                return static_cast<size_t>(at - data);
            }
            break;
        }
        case State::Option:
            m_state = State::Data;
            item.kind = TelnetItemKind::Negotiation;
            item.code = m_verb;
            item.option = *at++;
            return static_cast<size_t>(at - data);
        case State::Subnegotiation: {
            const uint8_t* iac = std::find(at, end, TELNET_IAC);
            const bool passedLimit = Collect(at, static_cast<size_t>(iac - at));
            at = iac;
            if (at != end) {
                ++at;
                m_state = State::SubnegotiationCommand;
            }
            if (passedLimit) {
                item.kind = TelnetItemKind::OverlongSubnegotiation;
                item.option = m_body[0];
                return static_cast<size_t>(at - data);
            }
            break;
        }
        case State::SubnegotiationCommand: {
            const uint8_t byte = *at;
            if (byte == TELNET_IAC) {
                ++at;
                m_state = State::Subnegotiation;
                if (Collect(&byte, 1)) {
                    item.kind = TelnetItemKind::OverlongSubnegotiation;
                    item.option = m_body[0];
                    return static_cast<size_t>(at - data);
                }
            } else if (byte == TELNET_SE) {
                ++at;
                m_state = State::Data;
                EndSubnegotiation(TelnetItemKind::Subnegotiation, item);
            } else {
                // The end never came: the byte is a command of its own, read
                // afresh by the next call, so that a lost SE swallows nothing
                // after it.
                m_state = State::Command;
                EndSubnegotiation(TelnetItemKind::BrokenSubnegotiation, item);
            }
            if (item.kind != TelnetItemKind::None) {
                return static_cast<size_t>(at - data);
            }
            break;
        }
        }
    }
    return size;
}

bool TelnetParser::Collect(const uint8_t* bytes, size_t count)
{
    if (m_overlong) {
        return false;
    }
    if (count > SUBNEGOTIATION_LIMIT - m_body.size()) {
        // The option byte stays, for the report; the rest is given up.
        m_body.resize(std::min<size_t>(m_body.size(), 1));
        if (m_body.empty()) {
            m_body.push_back(bytes[0]);
        }
        m_overlong = true;
        return true;
    }
    m_body.insert(m_body.end(), bytes, bytes + count);
    return false;
}

void TelnetParser::EndSubnegotiation(TelnetItemKind kind, TelnetItem& item) const
{
    // One dropped already had its report; an empty one has nothing to say.
    if (m_overlong || m_body.empty()) {
        return;
    }
    item.kind = kind;
    item.option = m_body[0];
    if (kind == TelnetItemKind::Subnegotiation) {
        item.body = m_body.data() + 1;
        item.size = m_body.size() - 1;
    }
}
