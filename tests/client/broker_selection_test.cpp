#include "broker_selection.h"
#include "client_program_options.h"
#include "command_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Three brokers: one on port 5, two on port 7.
const BrokerInfo ON_5 = {10, 100, 5, 9600};
const BrokerInfo FIRST_ON_7 = {11, 101, 7, 9600};
const BrokerInfo SECOND_ON_7 = {12, 102, 7, 115200};

// The broker options name, read by the rows every client program reads
// them with.
BrokerWanted Wanted(const std::string& options)
{
    BrokerWanted wanted;
    Asked asked = Asked::Run;
    size_t next = 0;
    std::string error;
    const std::vector<std::string> words = Words(options);
    EXPECT_TRUE(ReadOptions(words, {BrokerThreadOption(wanted), BrokerPortOption(wanted)}, asked, next, error))
        << options << ": " << error;
    EXPECT_EQ(words.size(), next) << options;
    return wanted;
}

std::vector<uint32_t> Threads(const std::vector<BrokerInfo>& brokers)
{
    std::vector<uint32_t> threads;
    for (const BrokerInfo& broker : brokers) {
        threads.push_back(broker.threadId);
    }
    return threads;
}

TEST(ChooseBroker, PicksTheOneTheOptionsNameOrSaysWhyNot)
{
    struct Case {
        const char* options;
        std::vector<BrokerInfo> candidates;
        std::vector<uint32_t> named;
        const char* whyNot;
    };
    const Case cases[] = {
        {"", {}, {}, "no broker found"},
        {"", {ON_5}, {100}, ""},
        {"", {ON_5, FIRST_ON_7}, {100, 101}, "2 brokers found; choose one with --port or --broker"},
        {"--port 5", {ON_5, FIRST_ON_7, SECOND_ON_7}, {100}, ""},
        {"--port 7", {ON_5, FIRST_ON_7, SECOND_ON_7}, {101, 102},
         "2 brokers found on port 7; choose one with --port or --broker"},
        {"--port 9", {ON_5, FIRST_ON_7}, {}, "no broker found on port 9"},
        {"--port 0", {ON_5}, {}, "no broker found on port 0"},
        {"--broker 101", {FIRST_ON_7}, {101}, ""},
        // A thread named outright is the broker, whatever --port says.
        {"--broker 101 --port 5", {FIRST_ON_7}, {101}, ""},
        {"--port 5 --broker 0x65", {FIRST_ON_7}, {101}, ""},
        {"--broker 103", {FIRST_ON_7, SECOND_ON_7}, {}, "no broker found on thread 103"},
    };
    for (const Case& c : cases) {
        const BrokerChoice choice = ChooseBroker(Wanted(c.options), c.candidates, CHOOSE_WITH_OPTIONS);
        EXPECT_EQ(c.named, Threads(choice.named)) << c.options;
        EXPECT_EQ(c.whyNot, choice.whyNot) << c.options;
    }
}

}  // namespace
