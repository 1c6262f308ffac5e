// What a telnet client of the benchmark needs of the protocol: the data out
// of what the server sends (commands, option talk and subnegotiations such as
// RFC 2217's left out, IAC IAC as one 0xFF), read by the bridge's own parser;
// its own data goes out through the bridge's AppendEscaped. It answers no
// option: the servers measured send data regardless. Portable.
#pragma once

#include "telnet_parser.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TelnetDecoder {
public:
    // Appends the data bytes among in[0..count) to out; a command cut across
    // two calls is carried over.
    void Decode(const uint8_t* in, size_t count, std::vector<uint8_t>& out)
    {
        TelnetItem item;
        for (size_t used = 0; used < count;) {
            used += m_parser.Parse(in + used, count - used, out, item);
        }
    }

private:
    TelnetParser m_parser;
};
