// The soak's verdict: the line a client reports its counts in, and the checks
// of the report and the memory watch, each of which must fail the run on the
// fault it is there for and on nothing else.
#include "soak_args.h"
#include "soak_memory.h"
#include "soak_report.h"
#include "soak_result.h"
#include "soak_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

ClientArgs Args(ClientRole role, int id)
{
    ClientArgs args;
    args.role = role;
    args.id = id;
    args.tag = id;
    args.anchorTag = 1;
    args.brokerThread = 1116;
    args.ringBase = 409000;
    args.controller = 32;
    args.sendGapUs = 500;
    return args;
}

// The controller hands each client its arguments on a command line; the
// client must read back what was meant.
TEST(SoakLines, ClientArgumentsReadBackAsWritten)
{
    for (ClientRole role : {ClientRole::Anchor, ClientRole::Watcher, ClientRole::Churn}) {
        for (bool push : {false, true}) {
            ClientArgs written = Args(role, 200);
            written.push = push;
            written.linePulled = push;
            std::istringstream words("broker_soak.exe " + ClientCommandLine(written));
            std::vector<std::string> kept;
            for (std::string word; words >> word;) {
                kept.push_back(word);
            }
            std::vector<char*> argv;
            for (std::string& word : kept) {
                argv.push_back(&word[0]);
            }
            ClientArgs read;
            ASSERT_TRUE(ParseClientArgs(static_cast<int>(argv.size()), argv.data(), read)) << RoleName(role);
            // Across the cases every field takes a value other than its
            // default, so one left unread shows.
            EXPECT_EQ(ClientCommandLine(written), ClientCommandLine(read));
        }
    }
}

// Only a push broker takes a lost line back, so only its soak may pull it.
TEST(SoakLines, OnlyAPushSoakPullsItsLine)
{
    std::string words[] = {"broker_soak", "--pull-line", "2", "--outage-ms", "3000", "--push"};
    char* argv[] = {&words[0][0], &words[1][0], &words[2][0], &words[3][0], &words[4][0], &words[5][0]};
    SoakSettings ticked;
    EXPECT_FALSE(ParseSoakSettings(5, argv, ticked));
    SoakSettings pushed;
    ASSERT_TRUE(ParseSoakSettings(6, argv, pushed));
    EXPECT_EQ(2, pushed.pulls);
    EXPECT_EQ(3000u, pushed.outageMs);
}

// The counts go out as text and come back: every field must come back as it
// went, wherever the line stands among what the client wrote.
TEST(SoakLines, ResultLineReadsBackWhereverItStands)
{
    ClientCounts written;
    written.frames = 1;
    written.sentBytes = 2;
    written.unsent = 12;
    written.cutShort = 13;
    written.received = 3000000000ull;
    written.bursts = 4;
    written.lost = 5;
    written.maxLag = 6;
    written.cycles = 7;
    written.queries = 8;
    written.registrations = 9;
    written.refusals = 10;
    written.firstOffset = 11;
    const std::string line = ResultLine(Args(ClientRole::Churn, 3), written);
    for (const std::string& output : {line, "SOAK REGISTERED\r\n" + line + "\r\n", "noise\n" + line}) {
        ClientCounts read;
        ASSERT_TRUE(ParseResult(output, read)) << output;
        // Every field differs from the others, so one read into the wrong place shows.
        EXPECT_EQ(line, ResultLine(Args(ClientRole::Churn, 3), read));
    }
    ClientCounts read;
    EXPECT_FALSE(ParseResult("SOAK ERROR client 3 (churn): overrun\n", read));
    EXPECT_FALSE(ParseResult(line.substr(0, line.find(" first=")), read));
}

const uint64_t DEVICE_SENT = 1000;
const uint32_t FRAMES_EACH = 2;

// A run in which every party agrees: an anchor, a watcher and a churn client
// that each sent two frames, the device that took them whole, and a broker
// log that tells the same.
struct SoakRun {
    SoakSettings settings;
    std::vector<ClientOutcome> clients;
    std::vector<ClientCounts> counts;
    FrameChecker frames;
    uint64_t deviceSent = DEVICE_SENT;
    std::string log;
    std::string pulledLog;  // fed after the soak said it pulls the line
    LineOutages line;

    SoakRun()
    {
        const ClientRole roles[] = {ClientRole::Anchor, ClientRole::Watcher, ClientRole::Churn};
        for (int id = 1; id <= 3; ++id) {
            ClientCounts c;
            for (uint32_t seq = 0; seq < FRAMES_EACH; ++seq) {
                const std::vector<uint8_t> frame = MakeFrame(static_cast<uint8_t>(id), seq);
                frames.Feed(frame.data(), frame.size());
                ++c.frames;
                c.sentBytes += frame.size();
                log += "Send: CLIENT=45C,800\n";
            }
            c.registrations = 1;
            c.received = roles[id - 1] == ClientRole::Churn ? 400 : DEVICE_SENT;
            log += "Register: CLIENT=45C," + std::to_string(id) + "\n";
            clients.push_back(ClientOutcome{Args(roles[id - 1], id), 0, ""});
            counts.push_back(c);
        }
        log += "_\nRead: 1000 Bytes(at 0)\n";
    }

    std::vector<std::string> Failures()
    {
        for (size_t i = 0; i < clients.size(); ++i) {
            clients[i].output = "SOAK REGISTERED\n" + ResultLine(clients[i].args, counts[i]) + "\n";
        }
        return Report();
    }

    // With the clients' output as it stands.
    std::vector<std::string> Report()
    {
        BrokerLogTally tally(static_cast<int32_t>(WIRE_RING_SIZE - DEVICE_SENT));
        tally.Feed(log);
        tally.ExpectLoss();
        tally.Feed(pulledLog);
        std::vector<std::string> failures;
        const DeviceOutcome device = {deviceSent, 0.0, &frames, line};
        ReportRun(settings, 1.0, clients, device, tally,
                  [&failures](const std::string& text) { failures.push_back(text); });
        return failures;
    }
};

TEST(SoakReport, AgreeingRunPasses)
{
    SoakRun run;
    EXPECT_EQ(std::vector<std::string>(), run.Failures());
}

// A run that passed, spoiled in one way; it must fail, once, in the words given.
struct SpoiledRun {
    const char* fault;
    std::function<void(SoakRun&)> spoil;
    const char* failure;
};

// prepare makes the run that passes before each spoiling.
void ExpectEachToFailAlone(const std::vector<SpoiledRun>& cases, const std::function<void(SoakRun&)>& prepare)
{
    for (const SpoiledRun& c : cases) {
        SoakRun run;
        prepare(run);
        c.spoil(run);
        const std::vector<std::string> failures = run.Failures();
        ASSERT_EQ(1u, failures.size()) << c.fault << ": " << (failures.empty() ? "none" : failures.back());
        EXPECT_EQ(0u, failures[0].find(c.failure)) << c.fault << ": " << failures[0];
    }
}

TEST(SoakReport, EachFaultFailsTheRunWithItsOwnWords)
{
    ExpectEachToFailAlone({
        {"a frame lost between the broker and the device",
         [](SoakRun& r) {
             ++r.counts[0].frames;
             r.log += "Send: CLIENT=45C,800\n";
         },
         "client 1 (anchor) sent 3 frames of"},
        {"a client told of an overrun", [](SoakRun& r) { r.counts[2].lost = 12; },
         "client 3 (churn) was told of 12 lost bytes"},
        {"a reader registered throughout missed bytes", [](SoakRun& r) { r.counts[1].received = 999; },
         "client 2 (watcher) received 999 bytes from stream offset 0; the device sent 1000"},
        {"a reader registered throughout began late", [](SoakRun& r) { r.counts[0].firstOffset = 8; },
         "client 1 (anchor) received 1000 bytes from stream offset 8"},
        {"the broker logged fewer bytes read than it delivered",
         [](SoakRun& r) {
             r.deviceSent = 1008;
             r.counts[0].received = r.counts[1].received = 1008;
         },
         "the broker logged reading 1000 bytes; the device sent 1008"},
        {"a send request the clients did not make", [](SoakRun& r) { r.log += "Send: CLIENT=45C,800\n"; },
         "the broker logged 7 send requests; the clients made 6"},
        {"a registration the clients did not make", [](SoakRun& r) { r.log += "Register: CLIENT=45C,9\n"; },
         "the broker logged 4 registration requests; the clients made 3"},
        {"a push broker ticked", [](SoakRun& r) { r.settings.push = true; },
         "the push broker was ticked 1 times; nobody needs to tick it"},
        {"the broker complained", [](SoakRun& r) { r.log += "Port Error=21 in ReadBytes\n"; },
         "broker log: Port Error=21 in ReadBytes"},
        {"a frame cut short at the end", [](SoakRun& r) {
             const std::vector<uint8_t> frame = MakeFrame(1, FRAMES_EACH);
             r.frames.Feed(frame.data(), 20);
         },
         "device: 20 bytes of an unfinished frame at the end"},
        {"a client that failed", [](SoakRun& r) { r.clients[2].exitCode = 1; },
         "client 3 (churn) ended with exit code 1"},
    }, [](SoakRun&) {});
}

// The line pulled once and put back, and every party agreeing: the anchor's
// third frame went with the line, and one of its sends was answered with
// nothing written while the line was gone.
void PullOnce(SoakRun& run)
{
    run.settings.pulls = 1;
    run.pulledLog = "Send: CLIENT=45C,800\nSend: CLIENT=45C,800\n"
                    "Port lost: \\\\.\\COM9\nSend: CLIENT=45C,800\nPort back: \\\\.\\COM9\n";
    run.frames.LineCut();
    const std::vector<uint8_t> after = MakeFrame(1, FRAMES_EACH + 1);
    run.frames.Feed(after.data(), after.size());
    ClientCounts& anchor = run.counts[0];
    anchor.frames += 2;
    anchor.sentBytes += MakeFrame(1, FRAMES_EACH).size() + after.size();
    anchor.unsent = 1;
    run.line.timesLost = run.line.timesBack = 1;
}

TEST(SoakReport, APulledLineCountsEveryOutageOnce)
{
    SoakRun agreeing;
    PullOnce(agreeing);
    EXPECT_EQ(std::vector<std::string>(), agreeing.Failures());

    ExpectEachToFailAlone({
        {"the broker never said it had the line back",
         [](SoakRun& r) {
             r.pulledLog.erase(r.pulledLog.find("Port back"), std::string("Port back: \\\\.\\COM9\n").size());
         },
         "the line was pulled 1 times; the broker logged it lost 1 times and back 0 times"},
        {"the status block missed a return", [](SoakRun& r) { r.line.timesBack = 0; },
         "the line was pulled 1 times; the broker's status block says lost 1 times and back 0 times"},
        {"no send was answered with nothing written",
         [](SoakRun& r) {
             r.counts[0].unsent = 0;
             r.pulledLog.erase(r.pulledLog.find("Send", r.pulledLog.find("Port lost")),
                               std::string("Send: CLIENT=45C,800\n").size());
         },
         "0 sends were answered with nothing written in 1 outages"},
        {"a send while the line was gone answered as written",
         [](SoakRun& r) {
             // Its frame went nowhere; the device took it for one lost with
             // the line when the next came.
             r.pulledLog.insert(r.pulledLog.find("Port back"), "Send: CLIENT=45C,800\n");
             r.pulledLog += "Send: CLIENT=45C,800\n";
             const std::vector<uint8_t> next = MakeFrame(3, FRAMES_EACH + 1);
             r.frames.Feed(next.data(), next.size());
             r.counts[2].frames += 2;
             r.counts[2].sentBytes += MakeFrame(3, FRAMES_EACH).size() + next.size();
         },
         "the clients had 1 sends answered with nothing written; the broker logged 2 while the line was gone"},
        {"a frame missing that the line did not take",
         [](SoakRun& r) {
             ++r.counts[1].frames;
             r.pulledLog += "Send: CLIENT=45C,800\n";
         },
         "client 2 (watcher) sent 3 frames of"},
    }, PullOnce);
}

TEST(SoakReport, AClientThatSaysNothingOrAnErrorFails)
{
    SoakRun silent;
    silent.Failures();
    silent.clients[1].output = "SOAK REGISTERED\n";
    std::vector<std::string> failures = silent.Report();
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ("client 2 (watcher) gave no result line", failures[0]);

    SoakRun erring;
    erring.Failures();
    erring.clients[0].output = "SOAK ERROR client 1 (anchor): overrun\n" + erring.clients[0].output;
    failures = erring.Report();
    ASSERT_FALSE(failures.empty());
    EXPECT_EQ("SOAK ERROR client 1 (anchor): overrun", failures[0]);
}

ProcessMemory Memory(uint64_t workingSetKb, uint64_t privateKb)
{
    ProcessMemory memory;
    memory.workingSet = workingSetKb * 1024;
    memory.pagefile = privateKb * 1024;
    return memory;
}

// Growth counts from the first sample after warm-up, in either measure.
TEST(SoakMemory, GrowthAfterWarmUpBeyondTheSlackFails)
{
    const struct {
        const char* what;
        uint64_t endWorkingSetKb, endPrivateKb;
        bool fails;
    } cases[] = {
        {"no growth after warm-up, whatever came before", 13000, 3000, false},
        {"working set grew by the slack exactly", 14024, 3000, false},
        {"working set grew past the slack", 14025, 3000, true},
        {"private bytes grew past the slack", 13000, 4025, true},
    };
    for (const auto& c : cases) {
        MemoryWatch watch(Memory(12000, 2000));
        watch.Sample(Memory(12500, 2500), false, 10);
        watch.Sample(Memory(13000, 3000), true, 20);
        watch.Sample(Memory(99999, 9999), true, 30);  // a later warm sample moves the baseline no more
        watch.End(Memory(c.endWorkingSetKb, c.endPrivateKb));
        std::vector<std::string> failures;
        watch.Report(40, 1024, [&failures](const std::string& text) { failures.push_back(text); });
        EXPECT_EQ(c.fails, !failures.empty()) << c.what;
    }
}

}  // namespace
