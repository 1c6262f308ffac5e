#include "status_area.h"

std::string StatusAreaName(int32_t portNumber)
{
    return "TALVIREN_" + std::to_string(portNumber) + "_STATUS";
}

void SetLineSettings(LineStatus& line, const PortSettings& settings)
{
    line.parity = static_cast<uint8_t>(settings.parity);
    line.dataBits = settings.dataBits;
    line.stopBits = static_cast<uint8_t>(settings.stopBits);
    line.flow = static_cast<uint8_t>(settings.flow);
    line.dtr = static_cast<uint8_t>(settings.dtr);
    line.rts = static_cast<uint8_t>(settings.rts);
}

PortSettings PortSettingsOf(const LineStatus& line)
{
    PortSettings settings;
    settings.parity = static_cast<Parity>(line.parity);
    settings.dataBits = line.dataBits;
    settings.stopBits = static_cast<StopBits>(line.stopBits);
    settings.flow = static_cast<FlowControl>(line.flow);
    settings.dtr = static_cast<ControlLine>(line.dtr);
    settings.rts = static_cast<ControlLine>(line.rts);
    return settings;
}

uint32_t ClientsIn(const BrokerStatusArea& status)
{
    const uint32_t count = status.counts.clientCount;
    return count < STATUS_CLIENTS ? count : STATUS_CLIENTS;
}
