#include "broker_choice.h"

namespace {

bool Names(const CliCommand& command, const BrokerInfo& broker)
{
    // A thread named outright is the broker, whatever --port says.
    if (command.haveBrokerThread) {
        return broker.threadId == command.brokerThread;
    }
    return !command.havePortNumber || broker.portNumber == command.portNumber;
}

std::string Where(const CliCommand& command)
{
    if (command.haveBrokerThread) {
        return " on thread " + std::to_string(command.brokerThread);
    }
    if (command.havePortNumber) {
        return " on port " + std::to_string(command.portNumber);
    }
    return std::string();
}

}  // namespace

BrokerChoice ChooseBroker(const CliCommand& command, const std::vector<BrokerInfo>& candidates)
{
    BrokerChoice choice;
    for (const BrokerInfo& broker : candidates) {
        if (Names(command, broker)) {
            choice.named.push_back(broker);
        }
    }
    if (choice.named.empty()) {
        choice.whyNot = "no broker found" + Where(command);
    } else if (choice.named.size() > 1) {
        choice.whyNot = std::to_string(choice.named.size()) + " brokers found" + Where(command) +
                        "; choose one with --port or --broker";
    }
    return choice;
}
