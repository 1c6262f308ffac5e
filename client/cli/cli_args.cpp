#include "cli_args.h"

#include <cstdint>
#include <limits>

const char* const CLI_USAGE =
    "usage: broker_cli [OPTIONS] COMMAND [ARGUMENTS]\n"
    "\n"
    "commands:\n"
    "  list                         the brokers running: thread, process, port number, WritePos\n"
    "  query TAG                    whether a running client holds TAG (0 to 255)\n"
    "  register TAG [SECONDS]       hold TAG until Enter, end of input, Ctrl-C or SECONDS\n"
    "  send TAG text TEXT...        register TAG, send the words (joined by spaces; escapes\n"
    "                               \\r \\n \\t \\0 \\\\ \\xHH), unregister\n"
    "  send TAG hex HEX...          the same with bytes in hex: 48 65 6C or 48656C\n"
    "  send TAG file PATH           the same with the bytes of a file\n"
    "  monitor TAG [text|hex] [SECONDS]\n"
    "                               register TAG and print every burst the port receives\n"
    "  terminal TAG                 typed lines go to the port, received bytes to the screen\n"
    "  start PORT [BAUD]            start a broker on PORT (115200 baud unless given)\n"
    "  quit                         tell the broker to end\n"
    "\n"
    "options:\n"
    "  --broker THREAD-ID   the broker's main thread (otherwise a running port_broker.exe\n"
    "                       is looked for)\n"
    "  --port N             of several brokers, the one on port number N\n"
    "  --timeout MS         longest wait for an answer from the broker (5000)\n"
    "  --tick MS            while receiving, how often to ask the broker to read its port (50)\n"
    "  --eol crlf|lf|cr|none  terminal: what ends each typed line (crlf)\n"
    "  --log FILE           start: the broker's output goes to FILE, not to this console\n"
    "  --exe PATH           start: the broker program (port_broker.exe beside this one)\n"
    "\n"
    "The broker ends when its last registered client unregisters: send, register,\n"
    "monitor and terminal unregister when they finish.\n"
    "\n"
    "exit status: 0 done, 1 bad command line, 2 no broker or it ended, 3 tag taken,\n"
    "4 time-out, 5 overrun (received bytes lost), 6 send buffer held too long,\n"
    "7 other failure\n";

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The byte written as two hex digits at text[at], or -1.
int HexPair(const std::string& text, size_t at)
{
    const int high = at < text.size() ? HexDigit(text[at]) : -1;
    const int low = at + 1 < text.size() ? HexDigit(text[at + 1]) : -1;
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

}  // namespace

bool ParseNumber(const std::string& text, uint32_t& value)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const uint64_t base = hex ? 16 : 10;
    const size_t first = hex ? 2 : 0;
    if (text.size() <= first) {
        return false;
    }
    uint64_t result = 0;
    for (size_t i = first; i < text.size(); ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0 || static_cast<uint64_t>(digit) >= base) {
            return false;
        }
        result = result * base + static_cast<uint64_t>(digit);
        if (result > std::numeric_limits<uint32_t>::max()) {
            return false;
        }
    }
    value = static_cast<uint32_t>(result);
    return true;
}

bool ParseTag(const std::string& text, uint8_t& tag)
{
    uint32_t value = 0;
    if (!ParseNumber(text, value) || value > 255) {
        return false;
    }
    tag = static_cast<uint8_t>(value);
    return true;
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
    for (; i < args.size() && args[i].compare(0, 2, "--") == 0; ++i) {
        const std::string& option = args[i];
        if (i + 1 >= args.size()) {
            error = option + " needs a value";
            return false;
        }
        const std::string& value = args[++i];
        uint32_t number = 0;
        const bool numeric = ParseNumber(value, number);
        if (option == "--broker" && numeric && number != 0) {
            command.haveBrokerThread = true;
            command.brokerThread = number;
        } else if (option == "--port" && numeric && number <= 0xFFFF) {
            command.havePortNumber = true;
            command.portNumber = static_cast<int32_t>(number);
        } else if (option == "--timeout" && numeric && number > 0) {
            command.timeoutMs = number;
        } else if (option == "--tick" && numeric && number > 0) {
            command.tickMs = number;
        } else if (option == "--eol" && (value == "crlf" || value == "lf" || value == "cr" || value == "none")) {
            command.lineEnd = value == "crlf" ? "\r\n" : value == "lf" ? "\n" : value == "cr" ? "\r" : "";
        } else if (option == "--log") {
            command.logPath = value;
        } else if (option == "--exe") {
            command.exePath = value;
        } else if (option == "--broker" || option == "--port" || option == "--timeout" ||
                   option == "--tick" || option == "--eol") {
            error = "bad value for " + option + ": " + value;
            return false;
        } else {
            error = "unknown option: " + option;
            return false;
        }
    }
    if (i >= args.size()) {
        error = "no command given";
        return false;
    }
    // Options are taken before the command only, so text to send may start with "--".
    const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    return ParseCommand(rest, command, error);
}
