#include "broker_choice.h"

BrokerChoice ChooseBroker(const CliCommand& command, const std::vector<BrokerInfo>& candidates)
{
    BrokerWanted wanted;
    wanted.haveThread = command.haveBrokerThread;
    wanted.threadId = command.brokerThread;
    wanted.havePort = command.havePortNumber;
    wanted.portNumber = command.portNumber;
    return ChooseBroker(wanted, candidates, "; choose one with --port or --broker");
}
