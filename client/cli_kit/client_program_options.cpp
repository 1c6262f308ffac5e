#include "client_program_options.h"

#include "number_text.h"

#include <limits>

namespace {

// A number of milliseconds; 0 would wait for nothing.
bool ReadMilliseconds(const std::string& value, uint32_t& ms)
{
    return ParseNumberIn(value, 1, std::numeric_limits<uint32_t>::max(), ms);
}

}  // namespace

Option BrokerThreadOption(BrokerWanted& wanted)
{
    return {"--broker", nullptr, "THREAD-ID",
            "the broker's main thread (otherwise a running port_broker.exe\nis looked for)",
            [&wanted](const std::string& value) {
                wanted.haveThread = ParseThreadId(value, wanted.threadId);
                return wanted.haveThread;
            }};
}

Option BrokerPortOption(BrokerWanted& wanted)
{
    return {"--port", nullptr, "N", "of several brokers, the one on port number N",
            [&wanted](const std::string& value) {
                wanted.havePort = ParsePortNumber(value, wanted.portNumber);
                return wanted.havePort;
            }};
}

Option TimeoutOption(uint32_t& timeoutMs)
{
    return {"--timeout", nullptr, "MS",
            "longest wait for an answer from the broker" + DefaultNote(ClientProgramOptions().timeoutMs),
            [&timeoutMs](const std::string& value) { return ReadMilliseconds(value, timeoutMs); }};
}

Option TickOption(uint32_t& tickMs, const std::string& help)
{
    return {"--tick", nullptr, "MS", help + DefaultNote(ClientProgramOptions().tickMs),
            [&tickMs](const std::string& value) { return ReadMilliseconds(value, tickMs); }};
}

std::string DefaultNote(uint64_t value)
{
    return " (" + std::to_string(value) + ")";
}
