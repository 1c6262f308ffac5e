#include "cli_args.h"

#include "option_usage.h"

#include <cstdint>
#include <limits>

namespace {

const char* const COMMANDS_USAGE =
    "usage: broker_cli [OPTIONS] COMMAND [ARGUMENTS]\n"
    "\n"
    "commands:\n"
    "  list                         the brokers running: thread, process, port number, WritePos,\n"
    "                               and whether each pushes or waits for ticks\n"
    "  query TAG                    whether a running client holds TAG (0 to 255)\n"
    "  register TAG [SECONDS]       hold TAG until Enter, end of input, Ctrl-C or SECONDS\n"
    "  send TAG text TEXT...        register TAG, send the words (joined by spaces; escapes\n"
    "                               \\r \\n \\t \\0 \\\\ \\xHH), unregister\n"
    "  send TAG hex HEX...          the same with bytes in hex: 48 65 6C or 48656C\n"
    "  send TAG file PATH           the same with the bytes of a file\n"
    "  monitor TAG [text|hex] [SECONDS]\n"
    "                               register TAG and print every burst the port receives\n"
    "  terminal TAG                 typed lines go to the port, received bytes to the screen\n"
    "  start [--no-push] PORT [BAUD]\n"
    "                               start a broker on PORT (115200 baud unless given) in push\n"
    "                               mode, reading bytes as they arrive; with --no-push, one\n"
    "                               that reads only when ticked, as brokers started without\n"
    "                               options do\n"
    "  quit                         tell the broker to end\n"
    "  help                         this text\n"
    "\n"
    "options:\n";

const char* const STATUS_USAGE =
    "\n"
    "The broker ends when its last registered client unregisters: send, register,\n"
    "monitor and terminal unregister when they finish.\n"
    "\n"
    "exit status: 0 done, 1 bad command line, 2 no broker or it ended, 3 tag taken,\n"
    "4 time-out, 5 overrun (received bytes lost), 6 send buffer held too long,\n"
    "7 other failure\n";

// The byte written as two hex digits at text[at], or -1.
int HexPair(const std::string& text, size_t at)
{
    const int high = at < text.size() ? HexDigitValue(text[at]) : -1;
    const int low = at + 1 < text.size() ? HexDigitValue(text[at + 1]) : -1;
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

bool ParseSeconds(const std::string& text, uint32_t& seconds, std::string& error)
{
    if (!ParseNumber(text, seconds)) {
        error = "not a number of seconds: " + text;
        return false;
    }
    return true;
}

std::string JoinFrom(const std::vector<std::string>& args, size_t first)
{
    std::string joined;
    for (size_t i = first; i < args.size(); ++i) {
        joined += (i > first ? " " : "") + args[i];
    }
    return joined;
}

bool ParseSend(const std::vector<std::string>& args, CliCommand& command, std::string& error)
{
    if (args.size() < 3) {
        error = "send needs a tag, a kind (text, hex or file) and what to send";
        return false;
    }
    const std::string& kind = args[1];
    if (kind == "text") {
        return ParseEscapedText(JoinFrom(args, 2), command.data, error);
    }
    if (kind == "hex") {
        return ParseHexBytes(JoinFrom(args, 2), command.data, error);
    }
    if (kind == "file" && args.size() == 3) {
        command.filePath = args[2];
        return true;
    }
    error = kind == "file" ? "send file takes one path" : "send what? text, hex or file, not " + kind;
    return false;
}

bool ParseMonitor(const std::vector<std::string>& args, CliCommand& command, std::string& error)
{
    size_t next = 1;
    if (next < args.size() && (args[next] == "text" || args[next] == "hex")) {
        command.format = args[next] == "hex" ? MonitorFormat::Hex : MonitorFormat::Text;
        ++next;
    }
    if (next < args.size()) {
        if (!ParseSeconds(args[next], command.seconds, error)) {
            return false;
        }
        ++next;
    }
    if (next < args.size()) {
        error = "monitor takes a tag, then text or hex, then seconds";
        return false;
    }
    return true;
}

// The command and its arguments, after the options. args[0] is the command.
bool ParseCommand(const std::vector<std::string>& args, CliCommand& command, std::string& error)
{
    struct Named {
        const char* name;
        CliCommandKind kind;
        bool takesTag;
    };
    static const Named commands[] = {
        {"help", CliCommandKind::Help, false},       {"list", CliCommandKind::List, false},
        {"query", CliCommandKind::Query, true},      {"register", CliCommandKind::Register, true},
        {"send", CliCommandKind::Send, true},        {"monitor", CliCommandKind::Monitor, true},
        {"terminal", CliCommandKind::Terminal, true}, {"start", CliCommandKind::Start, false},
        {"quit", CliCommandKind::Quit, false}};
    const Named* named = nullptr;
    for (const Named& candidate : commands) {
        if (args[0] == candidate.name) {
            named = &candidate;
        }
    }
    if (named == nullptr) {
        error = "unknown command: " + args[0];
        return false;
    }
    command.kind = named->kind;
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (named->takesTag) {
        if (rest.empty()) {
            error = args[0] + " needs a tag (0 to 255)";
            return false;
        }
        if (!ParseTag(rest[0], command.tag)) {
            error = "not a tag (0 to 255): " + rest[0];
            return false;
        }
    }
    switch (command.kind) {
    case CliCommandKind::Register:
        if (rest.size() == 2) {
            return ParseSeconds(rest[1], command.seconds, error);
        }
        break;
    case CliCommandKind::Send:
        return ParseSend(rest, command, error);
    case CliCommandKind::Monitor:
        return ParseMonitor(rest, command, error);
    case CliCommandKind::Start: {
        // No port name begins with "--", so an option may stand anywhere.
        for (size_t i = 0; i < rest.size();) {
            if (rest[i].compare(0, 2, "--") != 0) {
                ++i;
            } else if (rest[i] == "--no-push" || rest[i] == "--push") {
                command.push = rest[i] == "--push";
                rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                error = "unknown option of start: " + rest[i];
                return false;
            }
        }
        if (rest.empty() || rest.size() > 2) {
            error = "start needs a port name and, if not 115200, a baud rate";
            return false;
        }
        command.portName = rest[0];
        uint32_t baud = 0;
        if (rest.size() == 2) {
            if (!ParseNumber(rest[1], baud) ||
                baud > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
                error = "not a baud rate: " + rest[1];
                return false;
            }
            command.baudRate = static_cast<int32_t>(baud);
        }
        return true;
    }
    default:
        break;
    }
    const size_t expected = named->takesTag ? 1 : 0;
    if (rest.size() != expected) {
        error = "too many arguments for " + args[0];
        return false;
    }
    return true;
}

bool SetBroker(const std::string& value, CliCommand& command)
{
    command.haveBrokerThread = ParseThreadId(value, command.brokerThread);
    return command.haveBrokerThread;
}

bool SetPort(const std::string& value, CliCommand& command)
{
    command.havePortNumber = ParsePortNumber(value, command.portNumber);
    return command.havePortNumber;
}

// A number of milliseconds; 0 would wait for nothing.
bool SetMilliseconds(const std::string& value, uint32_t& ms)
{
    return ParseNumberIn(value, 1, std::numeric_limits<uint32_t>::max(), ms);
}

bool SetTimeout(const std::string& value, CliCommand& command)
{
    return SetMilliseconds(value, command.timeoutMs);
}

bool SetTick(const std::string& value, CliCommand& command)
{
    return SetMilliseconds(value, command.tickMs);
}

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

bool SetLog(const std::string& value, CliCommand& command)
{
    command.logPath = value;
    return true;
}

bool SetExe(const std::string& value, CliCommand& command)
{
    command.exePath = value;
    return true;
}

bool AskHelp(const std::string&, CliCommand& command)
{
    command.kind = CliCommandKind::Help;
    return true;
}

bool AskVersion(const std::string&, CliCommand& command)
{
    command.kind = CliCommandKind::Version;
    return true;
}

// Every option: the parser and the usage both read this table.
struct Option {
    const char* name;
    const char* shortName;  // or null
    const char* valueName;  // null for an option that is a whole command
    const char* help;       // lines after the first start with "\n"
    bool (*apply)(const std::string& value, CliCommand& command);  // false: a bad value
};

const Option OPTIONS[] = {
    {"--broker", nullptr, "THREAD-ID",
     "the broker's main thread (otherwise a running port_broker.exe\nis looked for)", SetBroker},
    {"--port", nullptr, "N", "of several brokers, the one on port number N", SetPort},
    {"--timeout", nullptr, "MS", "longest wait for an answer from the broker (5000)", SetTimeout},
    {"--tick", nullptr, "MS", "while receiving, how often to ask a broker that does not push to\nread its port (50)",
     SetTick},
    {"--eol", nullptr, "crlf|lf|cr|none", "terminal: what ends each typed line (crlf)", SetLineEnd},
    {"--log", nullptr, "FILE", "start: the broker's output goes to FILE, not to this console", SetLog},
    {"--exe", nullptr, "PATH", "start: the broker program (port_broker.exe beside this one)", SetExe},
    {"--help", "-h", nullptr, "print this text", AskHelp},
    {"--version", nullptr, nullptr, "print the version of broker_cli", AskVersion},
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

std::string OptionsUsage()
{
    std::string text;
    for (const Option& option : OPTIONS) {
        text += OptionUsageLine(option.name, option.shortName, option.valueName, option.help);
    }
    return text;
}

}  // namespace

const std::string& CliUsage()
{
    static const std::string usage = COMMANDS_USAGE + OptionsUsage() + STATUS_USAGE;
    return usage;
}

std::string CliVersionLine()
{
    return std::string("broker_cli ") + PORT_BROKER_VERSION + "\n";
}

bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == ':' || c == ',' || c == '-' || c == '\t') {
            ++i;
            continue;
        }
        if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            i += 2;
        }
        const int byte = HexPair(text, i);
        if (byte < 0) {
            error = "not hex bytes (two digits each) at position " + std::to_string(i + 1) + ": " + text;
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(byte));
        i += 2;
    }
    if (bytes.empty()) {
        error = "no hex bytes given";
        return false;
    }
    return true;
}

bool ParseEscapedText(const std::string& text, std::vector<uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes.push_back(static_cast<uint8_t>(text[i]));
            continue;
        }
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        static const char plain[] = {'r', '\r', 'n', '\n', 't', '\t', '0', '\0', '\\', '\\'};
        bool known = false;
        for (size_t k = 0; k < sizeof plain; k += 2) {
            if (next == plain[k]) {
                bytes.push_back(static_cast<uint8_t>(plain[k + 1]));
                known = true;
            }
        }
        if (known) {
            ++i;
            continue;
        }
        const int byte = next == 'x' ? HexPair(text, i + 2) : -1;
        if (byte < 0) {
            error = "unknown escape at position " + std::to_string(i + 1) + " (use \\r \\n \\t \\0 \\\\ \\xHH)";
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(byte));
        i += 3;
    }
    if (bytes.empty()) {
        error = "no text given";
        return false;
    }
    return true;
}

bool ParseCommandLine(const std::vector<std::string>& args, CliCommand& command, std::string& error)
{
    command = CliCommand();
    size_t i = 0;
    for (; i < args.size() && args[i].compare(0, 1, "-") == 0; ++i) {
        const Option* option = FindOption(args[i]);
        if (option == nullptr) {
            error = "unknown option: " + args[i];
            return false;
        }
        if (option->valueName == nullptr) {
            return option->apply(std::string(), command);
        }
        if (i + 1 >= args.size()) {
            error = args[i] + " needs a value";
            return false;
        }
        if (!option->apply(args[i + 1], command)) {
            error = "bad value for " + args[i] + ": " + args[i + 1];
            return false;
        }
        ++i;
    }
    if (i >= args.size()) {
        error = "no command given";
        return false;
    }
    const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return ParseCommand(rest, command, error);
}
