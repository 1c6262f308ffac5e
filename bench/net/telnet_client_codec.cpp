#include "telnet_client_codec.h"

namespace {
const uint8_t IAC = 255;
const uint8_t SB = 250;
const uint8_t SE = 240;
const uint8_t WILL = 251;
const uint8_t DONT = 254;
}  // namespace

void TelnetDecoder::Decode(const uint8_t* in, size_t count, std::vector<uint8_t>& out)
{
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = in[i];
        switch (m_state) {
        case State::Data:
            if (byte == IAC) {
                m_state = State::Command;
            } else {
                out.push_back(byte);
            }
            break;
        case State::Command:
            if (byte == IAC) {
                out.push_back(byte);
                m_state = State::Data;
            } else if (byte == SB) {
                m_state = State::Sub;
            } else if (byte >= WILL && byte <= DONT) {
                m_state = State::Option;
            } else {
                m_state = State::Data;
            }
            break;
        case State::Option:
            m_state = State::Data;
            break;
        case State::Sub:
            if (byte == IAC) {
                m_state = State::SubCommand;
            }
            break;
        case State::SubCommand:
            m_state = byte == SE ? State::Data : State::Sub;
            break;
        }
    }
}

void TelnetEscape(const uint8_t* in, size_t count, std::vector<uint8_t>& out)
{
    for (size_t i = 0; i < count; ++i) {
        out.push_back(in[i]);
        if (in[i] == IAC) {
            out.push_back(IAC);
        }
    }
}
