#include "broker_selection.h"

const char* const CHOOSE_WITH_OPTIONS = "; choose one with --port or --broker";

namespace {

bool Names(const BrokerWanted& wanted, const BrokerInfo& broker)
{
    // A thread named outright is the broker, whatever the port says.
    if (wanted.haveThread) {
        return broker.threadId == wanted.threadId;
    }
    return !wanted.havePort || broker.portNumber == wanted.portNumber;
}

std::string Where(const BrokerWanted& wanted)
{
    if (wanted.haveThread) {
        return " on thread " + std::to_string(wanted.threadId);
    }
    if (wanted.havePort) {
        return " on port " + std::to_string(wanted.portNumber);
    }
    return std::string();
}

}  // namespace

BrokerChoice ChooseBroker(const BrokerWanted& wanted, const std::vector<BrokerInfo>& candidates,
                          const std::string& howToChoose)
{
    BrokerChoice choice;
    for (const BrokerInfo& broker : candidates) {
        if (Names(wanted, broker)) {
            choice.named.push_back(broker);
        }
    }
    if (choice.named.empty()) {
        choice.whyNot = "no broker found" + Where(wanted);
    } else if (choice.named.size() > 1) {
        choice.whyNot = std::to_string(choice.named.size()) + " brokers found" + Where(wanted) +
                        howToChoose;
    }
    return choice;
}
