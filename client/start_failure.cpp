#include "start_failure.h"

#include "broker_protocol.h"

namespace {

bool Starts(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\r' || text.back() == '.' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// What the exit code says happened, before the reason.
std::string WhatEnded(int32_t exitCode, const std::string& portName)
{
    switch (exitCode) {
    case EXIT_PORT_NOT_OPENED:
        return "the broker could not open its port " + portName;
    case EXIT_SHARED_AREA_NOT_CREATED:
        return "the broker could not make its shared block";
    case EXIT_SHARED_AREA_NOT_MAPPED:
        return "the broker could not map its shared block";
    case EXIT_UNKNOWN_OPTION:
        return "the broker does not know an option it was given";
    case EXIT_LINE_SETTINGS_REFUSED:
        return "the broker's port " + portName + " would not take the line settings";
    case EXIT_ANOTHER_BROKER:
        return "the broker did not open " + portName;
    default:
        return "the broker ended at once";
    }
}

}  // namespace

std::string BrokerEndReason(const std::string& output)
{
    static const char* const WORDS_AFTER[] = {"Handle Exception, Message:", "Unknown option: ", "Bad option: "};
    std::string found;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            end = output.size();
        }
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        const size_t notOpened = line.find(" not opened: ");
        if (Starts(line, "Port ") && notOpened != std::string::npos) {
            // The broker's own words for the port: they say it best.
            return Trimmed(line.substr(notOpened + 13));
        }
        for (const char* prefix : WORDS_AFTER) {
            if (found.empty() && Starts(line, prefix)) {
                found = Trimmed(line.substr(std::string(prefix).size()));
            }
        }
    }
    return found;
}

ClientError StartFailure(int32_t exitCode, const std::string& portName, const std::string& output)
{
    const std::string reason = BrokerEndReason(output);
    std::string text = WhatEnded(exitCode, portName);
    if (!reason.empty()) {
        text += ": " + reason;
    } else if (exitCode == EXIT_ANOTHER_BROKER) {
        text += ": another broker serves its port number";
    }
    text += " (exit code " + std::to_string(exitCode) + ")";
    // An option a broker does not know is one newer than the broker.
    if (exitCode == EXIT_UNKNOWN_OPTION && Starts(reason, "--") && reason.find(':') == std::string::npos) {
        text += "; a broker older than " + reason + " does not know it";
    }
    return ClientError(exitCode == EXIT_ANOTHER_BROKER ? ClientErrorKind::LineServed : ClientErrorKind::NoBroker, text);
}
