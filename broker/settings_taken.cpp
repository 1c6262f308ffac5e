#include "settings_taken.h"

PortSettings SettingsTaken(const PortSettings& asked, const ReadBackCodes& codes)
{
    PortSettings taken = asked;
    if (codes.parity <= static_cast<uint32_t>(Parity::Space)) {
        taken.parity = static_cast<Parity>(codes.parity);
    }
    if (codes.dataBits >= 5 && codes.dataBits <= 8) {
        taken.dataBits = static_cast<uint8_t>(codes.dataBits);
    }
    if (codes.stopBits <= static_cast<uint32_t>(StopBits::Two)) {
        taken.stopBits = static_cast<StopBits>(codes.stopBits);
    }
    if (codes.flow <= static_cast<uint32_t>(FlowControl::XonXoff)) {
        taken.flow = static_cast<FlowControl>(codes.flow);
    }
    return taken;
}

std::string SettingsTakenLine(const PortSettings& asked, const PortSettings& taken)
{
    if (taken == asked) {
        return "";
    }
    return "Line settings taken: " + DescribePortSettings(taken) + "\n";
}
