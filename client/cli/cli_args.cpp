#include "cli_args.h"

#include "byte_text.h"
#include "cli_options.h"
#include "number_text.h"

#include <cstdint>
#include <limits>

namespace {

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

// One of start's own options, which it passes to the broker: each of
// --push, --status and --stay or its --no- form, --quiet-reads, and the line
// settings in the broker's own words.
bool TakeStartOption(const std::string& word, CliCommand& command, std::string& error)
{
    const struct {
        const char* name;
        bool CliCommand::*field;
    } switches[] = {{"push", &CliCommand::push}, {"status", &CliCommand::status}, {"stay", &CliCommand::stay}};
    for (const auto& option : switches) {
        if (word == std::string("--") + option.name || word == std::string("--no-") + option.name) {
            command.*option.field = word.compare(0, 5, "--no-") != 0;
            return true;
        }
    }
    if (word == "--quiet-reads") {
        command.quietReads = true;
        return true;
    }
    switch (TakeLineOption(word, command.line, error)) {
    case LineOptionResult::Taken:
        return true;
    case LineOptionResult::Malformed:
        return false;
    case LineOptionResult::NotALineOption:
        break;
    }
    error = "unknown option of start: " + word;
    return false;
}

// start's arguments: no port name begins with "--", so its own options may
// stand anywhere among them.
bool ParseStart(std::vector<std::string> args, CliCommand& command, std::string& error)
{
    for (size_t i = 0; i < args.size();) {
        if (args[i].compare(0, 2, "--") != 0) {
            ++i;
        } else if (TakeStartOption(args[i], command, error)) {
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            return false;
        }
    }
    if (!CheckPortSettings(command.line, error)) {
        return false;
    }
    if (args.empty() || args.size() > 2) {
        error = "start needs a port name and, if not 115200, a baud rate";
        return false;
    }
    command.portName = args[0];
    uint32_t baud = 0;
    if (args.size() == 2) {
        if (!ParseNumber(args[1], baud) || baud > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
            error = "not a baud rate: " + args[1];
            return false;
        }
        // The broker itself takes whatever atoi makes of its argument, 0
        // included, and a port may take it too; a line at 0 baud carries nothing.
        if (baud == 0) {
            error = "not a baud rate: " + args[1] + " (a rate is a whole number above 0)";
            return false;
        }
        command.baudRate = static_cast<int32_t>(baud);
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
        Asked asked;  // help asks for the usage, as --help does, not for a run
    };
    static const Named commands[] = {
        {"help", CliCommandKind::List, false, Asked::Help},
        {"list", CliCommandKind::List, false, Asked::Run},
        {"query", CliCommandKind::Query, true, Asked::Run},
        {"register", CliCommandKind::Register, true, Asked::Run},
        {"send", CliCommandKind::Send, true, Asked::Run},
        {"monitor", CliCommandKind::Monitor, true, Asked::Run},
        {"terminal", CliCommandKind::Terminal, true, Asked::Run},
        {"start", CliCommandKind::Start, false, Asked::Run},
        {"quit", CliCommandKind::Quit, false, Asked::Run},
        {"status", CliCommandKind::Status, false, Asked::Run},
        {"top", CliCommandKind::Top, false, Asked::Run}};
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
    command.asked = named->asked;
    const std::vector<std::string> rest(args.begin() + 1, args.end());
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
    case CliCommandKind::Start:
        return ParseStart(rest, command, error);
    case CliCommandKind::Status:
        if (rest.size() == 1 && rest[0] == "--json") {
            command.json = true;
            return true;
        }
        break;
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

bool ParseCommandLine(const std::vector<std::string>& args, CliCommand& command, std::string& error)
{
    command = CliCommand();
    size_t next = 0;
    if (!ReadOptions(args, CliOptions(command), command.asked, next, error)) {
        return false;
    }
    if (command.asked != Asked::Run) {
        return true;
    }
    if (next >= args.size()) {
        error = "no command given";
        return false;
    }
    const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
    return ParseCommand(rest, command, error);
}
