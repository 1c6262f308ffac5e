#include "expected_log.h"

#include <cstdio>

namespace {

void AppendDecimal(std::string& log, int64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    log += text;
}

void AppendHex(std::string& log, uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    log += text;
}

}  // namespace

void AppendRequestLine(std::string& log, const char* name, const BrokerMessage& msg)
{
    log += name;
    log += ": CLIENT=";
    AppendHex(log, msg.wParam);
    log += ',';
    AppendHex(log, msg.lParam);
    log += '\n';
}

void AppendUnknownLine(std::string& log, const BrokerMessage& msg)
{
    log += "Message=";
    AppendDecimal(log, static_cast<int32_t>(msg.message));
    log += ", wParam=";
    AppendDecimal(log, static_cast<int32_t>(msg.wParam));
    log += ", lParam=";
    AppendDecimal(log, static_cast<int32_t>(msg.lParam));
    log += '\n';
}

void AppendPortErrorLine(std::string& log, const char* operation, const PortError& error)
{
    log += "Port Error=";
    AppendDecimal(log, error.code);
    log += " in ";
    log += operation;
    log += ", Message:";
    log += error.text;
    if (error.text.empty() || error.text[error.text.size() - 1] != '\n') {
        log += '\n';
    }
}

void AppendPostErrorLine(std::string& log, uint32_t error)
{
    log += "PostThreadMessage Error=";
    AppendDecimal(log, static_cast<int32_t>(error));
}

void AppendStoppedTakingLine(std::string& log, uint32_t thread)
{
    log += "Client ";
    AppendHex(log, thread);
    log += " stopped taking messages\n";
}

void AppendTakesAgainLine(std::string& log, uint32_t thread)
{
    log += "Client ";
    AppendHex(log, thread);
    log += " takes messages again\n";
}

void AppendWriteTimedOutLine(std::string& log, int32_t written, int32_t count)
{
    log += "Write timed out: ";
    AppendDecimal(log, written);
    log += " of ";
    AppendDecimal(log, count);
    log += " Bytes\n";
}

void AppendReadLine(std::string& log, size_t total, int32_t next)
{
    log += "Read: ";
    AppendDecimal(log, static_cast<int64_t>(total));
    log += " Bytes(at ";
    AppendDecimal(log, next);
    log += ")\n";
}

void AppendNoClientLine(std::string& log) { log += "NO CLIENT!\n"; }

void AppendTickLine(std::string& log) { log += "_\n"; }
