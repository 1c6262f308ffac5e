#include "bridge_args.h"
#include "command_words.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Every field, so that a case also catches a field set that should not be.
std::string Fields(const BridgeOptions& o)
{
    std::ostringstream out;
    out << "asked " << static_cast<int>(o.asked) << ", broker " << o.broker.haveThread << "/"
        << o.broker.threadId << ", port " << o.broker.havePort << "/" << o.broker.portNumber << ", listen "
        << o.listenHost << " " << o.listenPort << ", raw " << o.raw << ", tag " << int{o.tag}
        << ", max " << o.maxClients << ", backlog " << o.backlogBytes << ", hold " << o.holdMs
        << ", timeout " << o.timeoutMs
        << ", tick " << o.tickMs << ", allow";
    for (const AddressBlock& block : o.allowed) {
        out << " " << block.text;
    }
    return out.str();
}

TEST(ParseBridgeArgs, ReadsEveryOptionWithItsDefaultsOtherwise)
{
    struct Case {
        const char* line;
        void (*expect)(BridgeOptions& o);  // what differs from the defaults
    };
    const Case cases[] = {
        {"", [](BridgeOptions&) {}},
        {"--raw", [](BridgeOptions& o) { o.raw = true; }},
        {"--broker 0x124 --port 7",
         [](BridgeOptions& o) {
             o.broker.haveThread = true;
             o.broker.threadId = 292;
             o.broker.havePort = true;
             o.broker.portNumber = 7;
         }},
        {"--listen 0.0.0.0:23", [](BridgeOptions& o) { o.listenHost = "0.0.0.0"; o.listenPort = 23; }},
        {"--listen localhost:0", [](BridgeOptions& o) { o.listenHost = "localhost"; o.listenPort = 0; }},
        {"--listen [::1]:65535", [](BridgeOptions& o) { o.listenHost = "::1"; o.listenPort = 65535; }},
        {"--tag 0 --max-clients 64 --backlog 1 --hold 0 --timeout 100 --tick 0x10",
         [](BridgeOptions& o) {
             o.tag = 0;
             o.maxClients = 64;
             o.backlogBytes = 1;
             o.holdMs = 0;
             o.timeoutMs = 100;
             o.tickMs = 16;
         }},
        // The last of a repeated option counts.
        {"--tag 1 --tag 255 --max-clients 1", [](BridgeOptions& o) { o.tag = 255; o.maxClients = 1; }},
        // --allow adds to those before it.
        {"--allow 127.0.0.3 --raw --allow fd00::/8",
         [](BridgeOptions& o) {
             o.raw = true;
             o.allowed.resize(2);
             o.allowed[0].text = "127.0.0.3";
             o.allowed[1].text = "fd00::/8";
         }},
        // Whole commands: nothing after them is read.
        {"--raw --help --bogus", [](BridgeOptions& o) { o.raw = true; o.asked = Asked::Help; }},
        {"-h", [](BridgeOptions& o) { o.asked = Asked::Help; }},
        {"--version stray", [](BridgeOptions& o) { o.asked = Asked::Version; }},
    };
    for (const Case& c : cases) {
        BridgeOptions parsed;
        std::string error;
        ASSERT_TRUE(ParseBridgeArgs(Words(c.line), parsed, error)) << c.line << ": " << error;
        BridgeOptions expected;
        c.expect(expected);
        EXPECT_EQ(Fields(expected), Fields(parsed)) << c.line;
    }
}

TEST(ParseBridgeArgs, TheDefaultsServeLoopbackOnly)
{
    BridgeOptions parsed;
    std::string error;
    ASSERT_TRUE(ParseBridgeArgs({}, parsed, error));
    EXPECT_EQ("127.0.0.1", parsed.listenHost);
    EXPECT_EQ(2217, parsed.listenPort);
    EXPECT_EQ(217, parsed.tag);
    EXPECT_FALSE(parsed.raw);
    EXPECT_EQ(16u, parsed.maxClients);
    EXPECT_EQ(1048576u, parsed.backlogBytes);
    EXPECT_TRUE(parsed.allowed.empty());
}

}  // namespace
