// What a telnet client of the benchmark needs of the protocol: the data out
// of what the server sends (commands, option talk and subnegotiations such as
// RFC 2217's left out, IAC IAC as one 0xFF) and its own data escaped. It
// answers no option: the servers measured send data regardless. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TelnetDecoder {
public:
    // Appends the data bytes among in[0..count) to out; a command cut across
    // two calls is carried over.
    void Decode(const uint8_t* in, size_t count, std::vector<uint8_t>& out);

private:
    enum class State { Data, Command, Option, Sub, SubCommand };
    State m_state = State::Data;
};

// Appends in[0..count) to out with every 0xFF doubled.
void TelnetEscape(const uint8_t* in, size_t count, std::vector<uint8_t>& out);
