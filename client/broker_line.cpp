#include "broker_line.h"

BrokerLine BrokerLineOf(const BrokerStatusArea& snapshot)
{
    BrokerLine line;
    line.baudRate = static_cast<int32_t>(snapshot.line.baudRate);
    line.settings = PortSettingsOf(snapshot.line);
    line.push = snapshot.line.push != 0;
    line.up = snapshot.line.up != 0;
    line.changedAtMs = snapshot.line.changedAtMs;
    line.timesLost = snapshot.line.timesLost;
    line.timesBack = snapshot.line.timesBack;
    return line;
}

std::string DescribeBrokerLine(const BrokerLine& line)
{
    return std::to_string(line.baudRate) + " " + DescribePortSettings(line.settings) +
           (line.up ? ", up" : ", down");
}
