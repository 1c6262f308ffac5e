#include "bridge_args.h"

#include "number_text.h"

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

const char* const AUTHENTICATION_NOTE =
    "\n"
    "Telnet and RFC 2217 carry no authentication: listen on an address other\n"
    "machines reach only where their network is trusted, and name the clients\n"
    "it serves with --allow.\n";

// A number from 1 to most.
bool SetCount(const std::string& value, uint32_t most, uint32_t& count)
{
    return ParseNumberIn(value, 1, most, count);
}

// The options, each read into options; the parser and the usage both go by
// this table, and the usage tells the defaults BridgeOptions starts with.
OptionTable BridgeOptionTable(BridgeOptions& options)
{
    const BridgeOptions defaults;
    return {
        BrokerThreadOption(options.broker),
        BrokerPortOption(options.broker),
        {"--listen", nullptr, "HOST:PORT",
         "where clients connect (" + defaults.listenHost + ":" + std::to_string(defaults.listenPort) +
             "); port 0 takes any free\nport, which the log tells",
         [&options](const std::string& value) {
             return ParseListenAddress(value, options.listenHost, options.listenPort);
         }},
        {"--allow", nullptr, "ADDRESS[/BITS]",
         "serve only clients from ADDRESS or its network of BITS\n"
         "prefix bits (192.168.1.0/24, fd00::/8); others, loopback\n"
         "included, are closed. Repeat it for more; without it,\n"
         "every client is served",
         [&options](const std::string& value) {
             AddressBlock block;
             if (!ParseAddressBlock(value, block)) {
                 return false;
             }
             options.allowed.push_back(block);
             return true;
         }},
        {"--raw", nullptr, nullptr, "bytes pass as they are: no telnet, no RFC 2217",
         [&options](const std::string&) { options.raw = true; return true; }},
        {"--tag", nullptr, "TAG", "the tag the bridge registers under" + DefaultNote(defaults.tag),
         [&options](const std::string& value) { return ParseTag(value, options.tag); }},
        {"--max-clients", nullptr, "N",
         "connections served at once (" + std::to_string(defaults.maxClients) + ", at most " +
             std::to_string(MAX_CLIENTS_LIMIT) + "); more are closed\nas they come",
         [&options](const std::string& value) { return SetCount(value, MAX_CLIENTS_LIMIT, options.maxClients); }},
        {"--backlog", nullptr, "BYTES",
         "how far a client may fall behind before it is closed\n(" +
             std::to_string(defaults.backlogBytes) + ")",
         [&options](const std::string& value) { return SetCount(value, UINT32_MAX, options.backlogBytes); }},
        {"--hold", nullptr, "MS",
         "how long a client's bytes that the port does not take are sent\n"
         "again, the client not read meanwhile, before they are dropped\n"
         "and logged" + DefaultNote(defaults.holdMs),
         [&options](const std::string& value) { return ParseNumberIn(value, 0, UINT32_MAX, options.holdMs); }},
        TimeoutOption(options.timeoutMs),
        TickOption(options.tickMs,
                   "how often to ask a broker that does not push to read its port\nwhile clients are connected"),
    };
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
    size_t next = 0;
    if (!ReadOptions(args, BridgeOptionTable(options), options.asked, next, error)) {
        return false;
    }
    if (options.asked == Asked::Run && next < args.size()) {
        error = "unexpected argument: " + args[next];
        return false;
    }
    return true;
}

const ProgramText& BridgeProgram()
{
    // The rows only lend their spellings and help here: what they read goes
    // into options nobody uses.
    static BridgeOptions unused;
    static const ProgramText program = ProgramTextOf(
        {"broker_bridge", HEAD_USAGE, AUTHENTICATION_NOTE,
         {EXIT_DONE, EXIT_BAD_COMMAND_LINE, EXIT_NO_BROKER, EXIT_TAG_TAKEN, EXIT_TIMED_OUT, EXIT_OTHER_FAILURE,
          EXIT_CANNOT_LISTEN, EXIT_SEVERAL_BROKERS},
         "stopped by Ctrl-C"},
        BridgeOptionTable(unused));
    return program;
}
