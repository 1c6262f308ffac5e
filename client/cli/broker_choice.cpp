#include "broker_choice.h"

BrokerWanted WantedBy(const CliCommand& command)
{
    BrokerWanted wanted;
    wanted.haveThread = command.haveBrokerThread;
    wanted.threadId = command.brokerThread;
    wanted.havePort = command.havePortNumber;
    wanted.portNumber = command.portNumber;
    return wanted;
}

BrokerChoice ChooseBroker(const CliCommand& command, const std::vector<BrokerInfo>& candidates)
{
    return ChooseBroker(WantedBy(command), candidates, CHOOSE_WITH_OPTIONS);
}
