#include "broker_choice.h"

#include "number_text.h"

namespace {

bool Names(const BrokerSelector& selector, const BrokerInfo& broker)
{
    // A thread named outright is the broker, whatever --port says.
    if (selector.haveBrokerThread) {
        return broker.threadId == selector.brokerThread;
    }
    return !selector.havePortNumber || broker.portNumber == selector.portNumber;
}

std::string Where(const BrokerSelector& selector)
{
    if (selector.haveBrokerThread) {
        return " on thread " + std::to_string(selector.brokerThread);
    }
    if (selector.havePortNumber) {
        return " on port " + std::to_string(selector.portNumber);
    }
    return std::string();
}

}  // namespace

bool SelectBrokerThread(const std::string& text, BrokerSelector& selector)
{
    uint32_t thread = 0;
    if (!ParseNumber(text, thread) || thread == 0) {
        return false;
    }
    selector.haveBrokerThread = true;
    selector.brokerThread = thread;
    return true;
}

bool SelectPortNumber(const std::string& text, BrokerSelector& selector)
{
    uint32_t port = 0;
    if (!ParseNumber(text, port) || port > 0xFFFF) {
        return false;
    }
    selector.havePortNumber = true;
    selector.portNumber = static_cast<int32_t>(port);
    return true;
}

BrokerChoice ChooseBroker(const BrokerSelector& selector, const std::vector<BrokerInfo>& candidates)
{
    BrokerChoice choice;
    for (const BrokerInfo& broker : candidates) {
        if (Names(selector, broker)) {
            choice.named.push_back(broker);
        }
    }
    if (choice.named.empty()) {
        choice.whyNot = "no broker found" + Where(selector);
    } else if (choice.named.size() > 1) {
        choice.whyNot = std::to_string(choice.named.size()) + " brokers found" + Where(selector) +
                        "; choose one with --port or --broker";
    }
    return choice;
}
