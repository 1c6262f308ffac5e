#include "cli_format.h"

#include <cstdio>

namespace {

bool Printable(uint8_t byte)
{
    return byte >= 0x20 && byte < 0x7F;
}

std::string Heading(const ClockTime& time, const RingBurst& burst)
{
    char text[64];
    std::snprintf(text, sizeof text, " [ring %ld, %ld bytes]", static_cast<long>(burst.start),
                  static_cast<long>(burst.count));
    return FormatClock(time) + text;
}

}  // namespace

std::string EscapedText(const std::vector<uint8_t>& bytes)
{
    std::string text;
    for (uint8_t byte : bytes) {
        switch (byte) {
        case '\r':
            text += "\\r";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\t':
            text += "\\t";
            break;
        case '\\':
            text += "\\\\";
            break;
        default:
            if (Printable(byte)) {
                text += static_cast<char>(byte);
            } else {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", byte);
                text += hex;
            }
        }
    }
    return text;
}

std::vector<std::string> HexDumpLines(const std::vector<uint8_t>& bytes, int64_t firstOffset)
{
    const size_t perLine = 16;
    std::vector<std::string> lines;
    for (size_t line = 0; line < bytes.size(); line += perLine) {
        char offset[24];
        std::snprintf(offset, sizeof offset, "  %08lX ",
                      static_cast<unsigned long>(firstOffset + static_cast<int64_t>(line)));
        std::string hex = offset;
        std::string ascii;
        for (size_t i = line; i < line + perLine; ++i) {
            if (i - line == perLine / 2) {
                hex += ' ';
            }
            if (i < bytes.size()) {
                char pair[4];
                std::snprintf(pair, sizeof pair, " %02X", bytes[i]);
                hex += pair;
                ascii += Printable(bytes[i]) ? static_cast<char>(bytes[i]) : '.';
            } else {
                hex += "   ";
            }
        }
        lines.push_back(hex + "  |" + ascii + "|");
    }
    return lines;
}

std::string FormatBurst(const ClockTime& time, const RingBurst& burst, MonitorFormat format)
{
    const std::string heading = Heading(time, burst);
    std::string out;
    if (burst.lost > 0) {
        out += heading + " overrun of " + std::to_string(burst.lost) +
               " bytes: overwritten before they could be read\n";
        if (burst.bytes.empty()) {
            return out;
        }
    }
    if (format == MonitorFormat::Text) {
        return out + heading + " " + EscapedText(burst.bytes) + "\n";
    }
    out += heading + "\n";
    for (const std::string& line : HexDumpLines(burst.bytes, burst.lost)) {
        out += line + "\n";
    }
    return out;
}

std::string FormatClock(const ClockTime& time)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", time.hour, time.minute, time.second,
                  time.millisecond);
    return text;
}

const char* ModeText(const BrokerInfo& broker)
{
    return broker.push ? "push mode" : "tick mode";
}

std::string ListLine(const BrokerInfo& broker, int32_t writePos)
{
    char text[160];
    std::snprintf(text, sizeof text, "broker: process %lu, thread %lu, port number %ld, %ld baud, WritePos %ld, %s",
                  static_cast<unsigned long>(broker.processId), static_cast<unsigned long>(broker.threadId),
                  static_cast<long>(broker.portNumber), static_cast<long>(broker.baudRate),
                  static_cast<long>(writePos), ModeText(broker));
    return text;
}

std::string LineText(const BrokerLine& line)
{
    std::string text = std::to_string(line.baudRate) + " baud " + DescribePortSettings(line.settings) +
                       (line.up ? ", up" : ", down (the broker opens it again once it is back)");
    if (line.timesLost > 0) {
        text += ", lost " + std::to_string(line.timesLost) + (line.timesLost == 1 ? " time" : " times");
    }
    return text;
}
