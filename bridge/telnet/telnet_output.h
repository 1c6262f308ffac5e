// What the bridge writes towards the peer: escaped data, negotiations and
// COM port answers, each appended to the bytes owed to the peer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// data with every 0xFF doubled, so that the peer never takes it for a command.
void AppendEscaped(const uint8_t* data, size_t size, std::vector<uint8_t>& toPeer);

// IAC verb option.
void AppendNegotiation(uint8_t verb, uint8_t option, std::vector<uint8_t>& toPeer);

// IAC SB COM-PORT-OPTION command value IAC SE, the value escaped.
void AppendComPort(uint8_t command, const uint8_t* value, size_t size,
                   std::vector<uint8_t>& toPeer);
