#include "telnet_session.h"

#include "telnet_codes.h"
#include "telnet_output.h"

#include <cassert>
#include <string>

TelnetSession::TelnetSession(const LineSettings& line) : m_line(line) {}

void TelnetSession::Start(std::vector<uint8_t>& toPeer)
{
    m_options.Open(toPeer);
}

void TelnetSession::FromPeer(const uint8_t* data, size_t size, PeerInput& out)
{
    while (size > 0) {
        TelnetItem item;
        const size_t used = m_parser.Parse(data, size, out.toDevice, item);
        // The parser uses no byte only when it hands back an item, so this ends.
        assert(used > 0 || item.kind != TelnetItemKind::None);
        data += used;
        size -= used;
        Handle(item, out);
    }
}

void TelnetSession::SetLine(const LineSettings& line, std::vector<uint8_t>& toPeer)
{
    // A peer that has not agreed yet hears the line as it is once it does.
    if (ComPortAgreed()) {
        m_comPort.NotifyModemChange(m_line, line, toPeer);
    }
    m_line = line;
}

void TelnetSession::EncodeData(const uint8_t* data, size_t size, std::vector<uint8_t>& toPeer)
{
    AppendEscaped(data, size, toPeer);
}

void TelnetSession::Handle(const TelnetItem& item, PeerInput& out)
{
    switch (item.kind) {
    case TelnetItemKind::None:
        break;
    case TelnetItemKind::Negotiation:
        Negotiate(item.code, item.option, out.toPeer);
        break;
    case TelnetItemKind::Command:
        // NOP, GA, AYT, a stray SE and the rest ask nothing of a data bridge.
        if (item.code == TELNET_BREAK) {
            out.notes.push_back(
                "peer sent a telnet BREAK; the bridge cannot send it since the broker owns the "
                "port");
        }
        break;
    case TelnetItemKind::Subnegotiation:
        // Taken whether or not the option was agreed: a peer that sends it
        // speaks it, and a missed answer would stall it. Other options'
        // subnegotiations are for options the bridge refused.
        if (item.option == OPTION_COM_PORT) {
            m_comPort.Handle(m_line, item.body, item.size, out);
        }
        break;
    case TelnetItemKind::OverlongSubnegotiation:
        out.notes.push_back("peer's subnegotiation of option " + std::to_string(item.option) +
                            " grew past " + std::to_string(TelnetParser::SUBNEGOTIATION_LIMIT) +
                            " bytes; dropped to its end");
        break;
    case TelnetItemKind::BrokenSubnegotiation:
        out.notes.push_back("peer's subnegotiation of option " + std::to_string(item.option) +
                            " was cut short by a telnet command; dropped");
        break;
    }
}

void TelnetSession::Negotiate(uint8_t verb, uint8_t option, std::vector<uint8_t>& toPeer)
{
    const bool agreedBefore = ComPortAgreed();
    m_options.Receive(verb, option, toPeer);
    // RFC 2217 clients learn the modem lines from notifications; pyserial's
    // fails a read of CTS and the rest until it has had one.
    if (!agreedBefore && ComPortAgreed()) {
        m_comPort.NotifyModemState(m_line, toPeer);
    }
}

bool TelnetSession::ComPortAgreed() const
{
    return m_options.LocalEnabled(OPTION_COM_PORT) || m_options.RemoteEnabled(OPTION_COM_PORT);
}
