#include "cli_options.h"

namespace {

bool SetLineEnd(const std::string& value, CliCommand& command)
{
    static const char* const ends[][2] = {{"crlf", "\r\n"}, {"lf", "\n"}, {"cr", "\r"}, {"none", ""}};
    for (const auto& end : ends) {
        if (value == end[0]) {
            command.lineEnd = end[1];
            return true;
        }
    }
    return false;
}

}  // namespace

OptionTable CliOptions(CliCommand& command)
{
    return {
        BrokerThreadOption(command.broker),
        BrokerPortOption(command.broker),
        TimeoutOption(command.timeoutMs),
        TickOption(command.tickMs,
                   "while receiving, how often to ask a broker that does not push to\nread its port"),
        {"--eol", nullptr, "crlf|lf|cr|none", "terminal: what ends each typed line (crlf)",
         [&command](const std::string& value) { return SetLineEnd(value, command); }},
        {"--log", nullptr, "FILE", "start: the broker's log goes to FILE (without it the broker keeps none)",
         [&command](const std::string& value) { command.logPath = value; return true; }},
        {"--exe", nullptr, "PATH", "start: the broker program (port_broker.exe beside this one)",
         [&command](const std::string& value) { command.exePath = value; return true; }},
    };
}
