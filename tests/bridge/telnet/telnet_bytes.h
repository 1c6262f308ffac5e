// Telnet byte strings for the bridge's tests, written the way a reader of
// RFC 854 and RFC 2217 reads them.
#pragma once

#include "telnet_codes.h"
#include "telnet_session.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

inline Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

inline Bytes Will(uint8_t option) { return {TELNET_IAC, TELNET_WILL, option}; }
inline Bytes Wont(uint8_t option) { return {TELNET_IAC, TELNET_WONT, option}; }
inline Bytes Do(uint8_t option) { return {TELNET_IAC, TELNET_DO, option}; }
inline Bytes Dont(uint8_t option) { return {TELNET_IAC, TELNET_DONT, option}; }
inline Bytes Command(uint8_t command) { return {TELNET_IAC, command}; }

// IAC SB option raw... IAC SE: raw goes as it is, escaping included.
inline Bytes Sub(uint8_t option, const Bytes& raw)
{
    return Cat({{TELNET_IAC, TELNET_SB, option}, raw, {TELNET_IAC, TELNET_SE}});
}

// bytes with every 0xFF doubled, as the wire has them.
inline Bytes Escape(const Bytes& bytes)
{
    Bytes escaped;
    for (uint8_t byte : bytes) {
        escaped.push_back(byte);
        if (byte == TELNET_IAC) {
            escaped.push_back(TELNET_IAC);
        }
    }
    return escaped;
}

// A COM port subnegotiation, the value escaped.
inline Bytes ComPort(uint8_t command, const Bytes& value = Bytes())
{
    return Sub(OPTION_COM_PORT, Cat({{command}, Escape(value)}));
}

// The server's answer to a client's COM port command.
inline Bytes ComPortAnswer(uint8_t command, const Bytes& value = Bytes())
{
    return ComPort(static_cast<uint8_t>(command + COM_PORT_SERVER_OFFSET), value);
}

inline Bytes Baud(uint32_t rate)
{
    return {static_cast<uint8_t>(rate >> 24), static_cast<uint8_t>(rate >> 16),
            static_cast<uint8_t>(rate >> 8), static_cast<uint8_t>(rate)};
}

// What the bridge says of the modem lines: CTS and DSR on.
const uint8_t REPORTED_MODEM_STATE = 0x30;

// Everything a session made of the input, whatever the chunks were.
inline PeerInput Feed(TelnetSession& session, const Bytes& input)
{
    PeerInput out;
    session.FromPeer(input.data(), input.size(), out);
    return out;
}

inline TelnetSession StartedSession(const LineSettings& line = LineSettings())
{
    TelnetSession session(line);
    Bytes opening;
    session.Start(opening);
    return session;
}
