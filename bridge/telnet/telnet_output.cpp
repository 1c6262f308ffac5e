#include "telnet_output.h"

#include "telnet_codes.h"

#include <algorithm>

void AppendEscaped(const uint8_t* data, size_t size, std::vector<uint8_t>& toPeer)
{
    const uint8_t* end = data + size;
    toPeer.reserve(toPeer.size() + size + static_cast<size_t>(std::count(data, end, TELNET_IAC)));
    while (data != end) {
        const uint8_t* iac = std::find(data, end, TELNET_IAC);
        toPeer.insert(toPeer.end(), data, iac);
        if (iac == end) {
            break;
        }
        toPeer.push_back(TELNET_IAC);
        toPeer.push_back(TELNET_IAC);
        data = iac + 1;
    }
}

void AppendNegotiation(uint8_t verb, uint8_t option, std::vector<uint8_t>& toPeer)
{
    const uint8_t command[] = {TELNET_IAC, verb, option};
    toPeer.insert(toPeer.end(), command, command + sizeof command);
}

void AppendComPort(uint8_t command, const uint8_t* value, size_t size, std::vector<uint8_t>& toPeer)
{
    const uint8_t start[] = {TELNET_IAC, TELNET_SB, OPTION_COM_PORT, command};
    const uint8_t end[] = {TELNET_IAC, TELNET_SE};
    toPeer.insert(toPeer.end(), start, start + sizeof start);
    AppendEscaped(value, size, toPeer);
    toPeer.insert(toPeer.end(), end, end + sizeof end);
}
