#include "line_claim.h"

std::string LineClaimName(int32_t portNumber)
{
    return "TALVIREN_" + std::to_string(portNumber) + "_BROKER";
}

bool ClaimLetsBrokerOn(LineClaim claim)
{
    return claim == LineClaim::Taken || claim == LineClaim::TakenOver;
}

std::string ClaimRefusal(LineClaim claim, int32_t portNumber, uint32_t error)
{
    const std::string number = "port number " + std::to_string(portNumber);
    if (claim == LineClaim::Held) {
        return "another broker serves " + number;
    }
    return "cannot tell whether another broker serves " + number + " (error " + std::to_string(error) + ")";
}

std::string PortNotOpened(const std::string& portName, const std::string& why)
{
    std::string words = why;
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == '.')) {
        words.pop_back();
    }
    return "Port " + portName + " not opened: " + words + "\n";
}
