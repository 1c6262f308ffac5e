#include "bridge_args.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// Every field, so that a case also catches a field set that should not be.
std::string Fields(const BridgeOptions& o)
{
    std::ostringstream out;
    out << "action " << static_cast<int>(o.action) << ", broker " << o.broker.haveThread << "/"
        << o.broker.threadId << ", port " << o.broker.havePort << "/" << o.broker.portNumber << ", listen "
        << o.listenHost << " " << o.listenPort << ", raw " << o.raw << ", tag " << int{o.tag}
        << ", max " << o.maxClients << ", backlog " << o.backlogBytes << ", timeout " << o.timeoutMs
        << ", tick " << o.tickMs;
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
        {"--tag 0 --max-clients 64 --backlog 1 --timeout 100 --tick 0x10",
         [](BridgeOptions& o) {
             o.tag = 0;
             o.maxClients = 64;
             o.backlogBytes = 1;
             o.timeoutMs = 100;
             o.tickMs = 16;
         }},
        // The last of a repeated option counts.
        {"--tag 1 --tag 255 --max-clients 1", [](BridgeOptions& o) { o.tag = 255; o.maxClients = 1; }},
        // Whole commands: nothing after them is read.
        {"--raw --help --bogus", [](BridgeOptions& o) { o.raw = true; o.action = BridgeAction::Help; }},
        {"-h", [](BridgeOptions& o) { o.action = BridgeAction::Help; }},
        {"--version stray", [](BridgeOptions& o) { o.action = BridgeAction::Version; }},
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
}

TEST(ParseBridgeArgs, RefusesWhatIsNotACommandAndSaysWhy)
{
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"--bogus", "unknown option: --bogus"},
        {"COM3", "unexpected argument: COM3"},
        {"--tag", "--tag needs a value"},
        {"--tag 256", "bad value for --tag: 256"},
        {"--max-clients 0", "bad value for --max-clients: 0"},
        {"--max-clients 65", "bad value for --max-clients: 65"},
        {"--backlog 0", "bad value for --backlog: 0"},
        {"--backlog 4294967296", "bad value for --backlog: 4294967296"},
        {"--timeout 0", "bad value for --timeout: 0"},
        {"--tick 0", "bad value for --tick: 0"},
        {"--broker 0", "bad value for --broker: 0"},
        {"--port 65536", "bad value for --port: 65536"},
        {"--listen 2217", "bad value for --listen: 2217"},
        {"--listen :2217", "bad value for --listen: :2217"},
        {"--listen host:", "bad value for --listen: host:"},
        {"--listen host:65536", "bad value for --listen: host:65536"},
        {"--listen host:-1", "bad value for --listen: host:-1"},
        {"--listen ::1:2217", "bad value for --listen: ::1:2217"},
        {"--listen []:2217", "bad value for --listen: []:2217"},
    };
    for (const Case& c : cases) {
        BridgeOptions parsed;
        std::string error;
        EXPECT_FALSE(ParseBridgeArgs(Words(c.line), parsed, error)) << c.line;
        EXPECT_EQ(c.error, error) << c.line;
    }
}

TEST(BridgeUsage, NamesEveryOptionTheExitStatusesAndTheLackOfAuthentication)
{
    const std::string& usage = BridgeUsage();
    for (const char* option : {"--broker THREAD-ID", "--port N", "--listen HOST:PORT", "--raw",
                               "--tag TAG", "--max-clients N", "--backlog BYTES", "--timeout MS",
                               "--tick MS", "-h, --help", "--version"}) {
        EXPECT_NE(std::string::npos, usage.find(option)) << option;
    }
    EXPECT_NE(std::string::npos, usage.find("3 tag taken"));
    EXPECT_NE(std::string::npos, usage.find("no authentication"));
    EXPECT_EQ('\n', usage.back());
    EXPECT_EQ(std::string("broker_bridge ") + PORT_BROKER_VERSION + "\n", BridgeVersionLine());
}

}  // namespace
