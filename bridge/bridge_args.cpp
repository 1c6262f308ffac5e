#include "bridge_args.h"

#include "number_text.h"
#include "option_usage.h"

namespace {

const char* const HEAD_USAGE =
    "usage: broker_bridge [OPTIONS]\n"
    "\n"
    "Shares the port of a running broker with clients on the network: every byte\n"
    "the port receives goes to every connected client, and what a client sends\n"
    "goes out through the port. Telnet with the COM port control option (RFC 2217)\n"
    "unless --raw. The port's settings are the broker's; a client cannot change them.\n"
    "\n"
    "options:\n";

const char* const TAIL_USAGE =
    "\n"
    "Telnet and RFC 2217 carry no authentication: listen on an address other\n"
    "machines reach only where their network is trusted.\n"
    "\n"
    "exit status: 0 stopped by Ctrl-C, 1 bad command line, 2 no broker or it ended,\n"
    "3 tag taken, 4 time-out, 7 other failure, 8 cannot listen on the address\n";

bool SetBroker(const std::string& value, BridgeOptions& options)
{
    options.broker.haveThread = ParseThreadId(value, options.broker.threadId);
    return options.broker.haveThread;
}

bool SetPort(const std::string& value, BridgeOptions& options)
{
    options.broker.havePort = ParsePortNumber(value, options.broker.portNumber);
    return options.broker.havePort;
}

bool SetListen(const std::string& value, BridgeOptions& options)
{
    return ParseListenAddress(value, options.listenHost, options.listenPort);
}

bool SetRaw(const std::string&, BridgeOptions& options)
{
    options.raw = true;
    return true;
}

bool SetTag(const std::string& value, BridgeOptions& options)
{
    return ParseTag(value, options.tag);
}

// A number from 1 to most.
bool SetCount(const std::string& value, uint32_t most, uint32_t& count)
{
    return ParseNumberIn(value, 1, most, count);
}

bool SetMaxClients(const std::string& value, BridgeOptions& options)
{
    return SetCount(value, MAX_CLIENTS_LIMIT, options.maxClients);
}

bool SetBacklog(const std::string& value, BridgeOptions& options)
{
    return SetCount(value, UINT32_MAX, options.backlogBytes);
}

bool SetTimeout(const std::string& value, BridgeOptions& options)
{
    return SetCount(value, UINT32_MAX, options.timeoutMs);
}

bool SetTick(const std::string& value, BridgeOptions& options)
{
    return SetCount(value, UINT32_MAX, options.tickMs);
}

bool AskHelp(const std::string&, BridgeOptions& options)
{
    options.action = BridgeAction::Help;
    return true;
}

bool AskVersion(const std::string&, BridgeOptions& options)
{
    options.action = BridgeAction::Version;
    return true;
}

enum class Takes { Value, Nothing, EndsParsing };

// Every option: the parser and the usage both read this table.
struct Option {
    const char* name;
    const char* shortName;  // or null
    const char* valueName;  // null for an option without a value
    Takes takes;
    const char* help;       // lines after the first start with "\n"
    bool (*apply)(const std::string& value, BridgeOptions& options);  // false: a bad value
};

const Option OPTIONS[] = {
    {"--broker", nullptr, "THREAD-ID", Takes::Value,
     "the broker's main thread (otherwise a running port_broker.exe\nis looked for)", SetBroker},
    {"--port", nullptr, "N", Takes::Value, "of several brokers, the one on port number N", SetPort},
    {"--listen", nullptr, "HOST:PORT", Takes::Value,
     "where clients connect (127.0.0.1:2217); port 0 takes any free\nport, which the log tells",
     SetListen},
    {"--raw", nullptr, nullptr, Takes::Nothing, "bytes pass as they are: no telnet, no RFC 2217", SetRaw},
    {"--tag", nullptr, "TAG", Takes::Value, "the tag the bridge registers under (217)", SetTag},
    {"--max-clients", nullptr, "N", Takes::Value,
     "connections served at once (16, at most 64); more are closed\nas they come", SetMaxClients},
    {"--backlog", nullptr, "BYTES", Takes::Value,
     "how far a client may fall behind before it is closed\n(1048576)", SetBacklog},
    {"--timeout", nullptr, "MS", Takes::Value, "longest wait for an answer from the broker (5000)", SetTimeout},
    {"--tick", nullptr, "MS", Takes::Value,
     "how often to ask a broker that does not push to read its port\nwhile clients are connected (50)",
     SetTick},
    {"--help", "-h", nullptr, Takes::EndsParsing, "print this text", AskHelp},
    {"--version", nullptr, nullptr, Takes::EndsParsing, "print the version of broker_bridge", AskVersion},
};

const Option* FindOption(const std::string& word)
{
    for (const Option& option : OPTIONS) {
        if (word == option.name || (option.shortName != nullptr && word == option.shortName)) {
            return &option;
        }
    }
    return nullptr;
}

}  // namespace

bool ParseListenAddress(const std::string& text, std::string& host, uint16_t& port)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        return false;
    }
    std::string name = text.substr(0, colon);
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    } else if (name.find(':') != std::string::npos) {
        return false;  // an IPv6 address without brackets cannot be told from its port
    }
    uint32_t number = 0;
    if (name.empty() || !ParseNumber(text.substr(colon + 1), number) || number > 0xFFFF) {
        return false;
    }
    host = name;
    port = static_cast<uint16_t>(number);
    return true;
}

bool ParseBridgeArgs(const std::vector<std::string>& args, BridgeOptions& options, std::string& error)
{
    options = BridgeOptions();
    for (size_t i = 0; i < args.size(); ++i) {
        const Option* option = FindOption(args[i]);
        if (option == nullptr) {
            error = (args[i].compare(0, 1, "-") == 0 ? "unknown option: " : "unexpected argument: ") +
                    args[i];
            return false;
        }
        if (option->takes != Takes::Value) {
            option->apply(std::string(), options);
            if (option->takes == Takes::EndsParsing) {
                return true;
            }
            continue;
        }
        if (i + 1 >= args.size()) {
            error = args[i] + " needs a value";
            return false;
        }
        if (!option->apply(args[i + 1], options)) {
            error = "bad value for " + args[i] + ": " + args[i + 1];
            return false;
        }
        ++i;
    }
    return true;
}

const std::string& BridgeUsage()
{
    static const std::string usage = [] {
        std::string text = HEAD_USAGE;
        for (const Option& option : OPTIONS) {
            text += OptionUsageLine(option.name, option.shortName, option.valueName, option.help);
        }
        return text + TAIL_USAGE;
    }();
    return usage;
}

std::string BridgeVersionLine()
{
    return std::string("broker_bridge ") + PORT_BROKER_VERSION + "\n";
}
