// What broker_cli status and top show, and status --json gives, from
// snapshots made here: the table as a person reads it, the JSON keys a script
// depends on, the rates between two snapshots, and times on the local clock.
#include "status_json.h"
#include "status_view.h"
#include "wall_time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// 2026-12-17 13:30:00 UTC; the local clock an hour ahead.
const uint64_t NOW_MS = 1797514200000ull;
const int64_t HOUR_MS = 3600000;
const WallClock CLOCK = {NOW_MS, HOUR_MS};

ClientStatus Client(uint8_t tag, uint32_t thread, const char* program, uint64_t posted)
{
    ClientStatus client = {};
    client.tag = tag;
    client.threadId = thread;
    client.processId = thread - 4;
    std::snprintf(client.exeName, sizeof client.exeName, "%s", program);
    client.registeredAtMs = NOW_MS - 90000;
    client.posted = posted;
    return client;
}

// A broker 5 min 3 s up, on a 7E1 line lost once and back, with three
// clients: one well, one stuck, one whose thread has ended.
std::unique_ptr<BrokerStatusArea> Snapshot()
{
    std::unique_ptr<BrokerStatusArea> area(new BrokerStatusArea());
    PortSettings settings;
    settings.parity = Parity::Even;
    settings.dataBits = 7;
    SetLineSettings(area->line, settings);
    area->line.baudRate = 9600;
    area->line.push = 1;
    area->line.up = 1;
    area->line.changedAtMs = NOW_MS - 42000;
    area->line.timesLost = 1;
    area->line.timesBack = 1;
    area->counts.startedAtMs = NOW_MS - 303000;
    area->counts.bytesRead = 1234;
    area->counts.bytesWritten = 56;
    area->counts.bursts = 1;
    const uint32_t requests[REQUEST_KINDS] = {3, 4, 1, 2, 0, 0, 3, 1};
    std::memcpy(area->counts.requests, requests, sizeof requests);
    area->clients[0] = Client(1, 300, "broker_cli.exe", 12);
    area->clients[1] = Client(217, 308, "a_program_with_a_long_name.exe", 7);
    area->clients[1].state = CLIENT_STUCK;
    area->clients[2] = Client(5, 316, "", 3);
    area->clients[2].state = CLIENT_STUCK | CLIENT_ENDED;
    area->clients[2].failed = 2;
    area->clients[2].lastFailure = 1444;
    area->clients[2].processId = 0;
    area->counts.clientCount = 3;
    return area;
}

BridgeShown Bridge()
{
    BridgeShown bridge = {};
    bridge.threadId = 308;
    BridgeTotals& totals = bridge.snapshot.totals;
    CopyAddress(totals.listening, sizeof totals.listening, "127.0.0.1:2217");
    totals.startedAtMs = NOW_MS - 60000;
    totals.accepted = 3;
    totals.refused = 1;
    totals.resets = 1;
    totals.connectionCount = 1;
    BridgeConnectionStatus& connection = bridge.snapshot.connections[0];
    CopyAddress(connection.peer, sizeof connection.peer, "127.0.0.1:50123");
    connection.connectedAtMs = NOW_MS - 30000;
    connection.bytesToPeer = 1234;
    connection.bytesFromPeer = 56;
    connection.backlog = 7;
    return bridge;
}

BrokerInfo Broker(bool status)
{
    BrokerInfo broker;
    broker.processId = 288;
    broker.threadId = 292;
    broker.portNumber = 13;
    broker.baudRate = 9600;
    broker.push = true;
    broker.status = status;
    return broker;
}

// The broker with its status and one bridge, or (snapshot null) without.
StatusShown Shown(const BrokerStatusArea* snapshot)
{
    StatusShown shown;
    shown.broker = Broker(snapshot != nullptr);
    shown.writePos = 1234;
    shown.snapshot = snapshot;
    if (snapshot != nullptr) {
        shown.bridges.push_back(Bridge());
    }
    return shown;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

TEST(StatusView, OneTableOfTheLineTheCountsEveryClientAndEachBridge)
{
    const std::unique_ptr<BrokerStatusArea> snapshot = Snapshot();
    EXPECT_EQ(
        "broker: process 288, thread 292, port number 13, 9600 baud, WritePos 1234, push mode\n"
        "  started    14:24:57 (5 min 3 s ago)\n"
        "  line       9600 baud 7E1, flow none, DTR driver, RTS driver\n"
        "             up since 14:29:18 (42 s ago), lost 1 time, back 1 time\n"
        "  traffic    1234 bytes in, 1 burst; 56 bytes out\n"
        "  requests   query 3, register 4, unregister 1, send 2, quit 0, tick 0,\n"
        "             capabilities 3, other 1\n"
        "  clients    3 registered\n"
        "     TAG  THREAD PROCESS PROGRAM           REGISTERED   POSTED FAILED  LAST STATE\n"
        "       1     300     296 broker_cli.exe    14:28:30         12      0     - ok\n"
        "   ! 217     308     304 a_program_with_a~ 14:28:30          7      0     - STUCK\n"
        "   !   5     316       0 ?                 14:28:30          3      2  1444 STUCK ENDED\n"
        "  bridge     thread 308, listening on 127.0.0.1:2217, telnet, since 14:29:00\n"
        "             3 connections served, 1 refused, 1 reset for falling behind\n"
        "     PEER                        CONNECTED     TO PEER  FROM PEER    BACKLOG\n"
        "     127.0.0.1:50123             14:29:30         1234         56          7\n",
        Joined(StatusLines(Shown(snapshot.get()), CLOCK)));
}

TEST(StatusView, ABrokerWithoutStatusIsShownAsListShowsItAndWhyThereIsNoMore)
{
    const StatusShown shown = Shown(nullptr);
    const std::vector<std::string> lines = StatusLines(shown, CLOCK);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("broker: process 288, thread 292, port number 13, 9600 baud, WritePos 1234, push mode", lines[0]);
    EXPECT_NE(std::string::npos, lines[1].find("started without --status or line settings")) << lines[1];

    EXPECT_EQ("{\"format\":1,\"now_ms\":1797514200000,\"broker\":{\"port_number\":13,\"process_id\":288,"
              "\"thread_id\":292,\"baud_rate\":9600,\"push\":true,\"write_pos\":1234,\"status\":false}}",
              StatusJson(shown, CLOCK));
}

TEST(StatusView, TopAddsTheTimeTheRatesAndEachClientsNotificationsASecond)
{
    const std::unique_ptr<BrokerStatusArea> snapshot = Snapshot();
    const StatusShown shown = Shown(snapshot.get());
    StatusRates rates;
    const std::vector<std::string> first = TopLines(shown, rates, CLOCK);
    EXPECT_EQ("broker_cli top, the broker on port 13 at 14:30:00, every second until Ctrl-C", first[0]);
    const std::string firstText = Joined(first);
    EXPECT_NE(std::string::npos, firstText.find("  rates      measured from the next snapshot on\n")) << firstText;
    EXPECT_NE(std::string::npos, firstText.find("       1     300     296 broker_cli.exe    14:28:30         12"
                                                "       -      0     - ok\n"))
        << firstText;

    rates.measured = true;
    rates.bytesIn = 1200.4;
    rates.bytesOut = 3;
    rates.bursts = 10;
    rates.notifications = 30;
    rates.posted = {10, 20};  // none measured yet for the third
    const std::string text = Joined(TopLines(shown, rates, CLOCK));
    EXPECT_NE(std::string::npos, text.find("  rates      in 1200 B/s, out 3 B/s, 10 bursts/s, 30 notifications/s\n"))
        << text;
    EXPECT_NE(std::string::npos,
              text.find("     TAG  THREAD PROCESS PROGRAM           REGISTERED   POSTED      /S FAILED  LAST STATE\n"))
        << text;
    EXPECT_NE(std::string::npos, text.find(" 14:28:30          7      20      0     - STUCK\n")) << text;
    EXPECT_NE(std::string::npos, text.find(" 14:28:30          3       -      2  1444 STUCK ENDED\n")) << text;
}

// Every value a frame shows of a client or a connection, in a row of its own:
// narrower columns may cut a program name or a peer, never anything else.
void ExpectEveryRowWhole(const std::string& text, const BrokerStatusArea& snapshot)
{
    for (uint32_t i = 0; i < ClientsIn(snapshot); ++i) {
        const ClientStatus& client = snapshot.clients[i];
        const std::string row = " " + std::to_string(client.tag) + " +" + std::to_string(client.threadId) + " +" +
                                std::to_string(client.processId) + " +[^ ]+ +[0-9][0-9]:[0-9][0-9]:[0-9][0-9] +" +
                                std::to_string(client.posted) + " +[^ ]+ +" + std::to_string(client.failed) + " ";
        EXPECT_TRUE(::testing::internal::RE::PartialMatch(text, ::testing::internal::RE(row))) << row << "\n" << text;
    }
}

// top in the windows people use: at 120 by 40 everything as status prints
// it; at 80 by 24 every column still there, narrower, every line whole.
TEST(StatusView, TopFitsTheWindowItIsDrawnIn)
{
    std::unique_ptr<BrokerStatusArea> snapshot = Snapshot();
    // Ids and counts of a machine that has run a while.
    for (uint32_t i = 0; i < 3; ++i) {
        snapshot->clients[i].threadId = 10004 + 8 * i;
        snapshot->clients[i].processId = 10000 + 8 * i;
        snapshot->clients[i].posted = 1234567;
    }
    const StatusShown shown = Shown(snapshot.get());
    StatusRates rates;
    rates.measured = true;
    rates.bytesIn = 1234567;
    rates.posted = {150, 150, 0};

    const std::vector<std::string> whole = TopLines(shown, rates, CLOCK);
    WindowSize large;
    large.columns = 120;
    large.rows = 40;
    EXPECT_EQ(whole, TopLines(shown, rates, CLOCK, large));

    WindowSize small;
    small.columns = 80;
    small.rows = 24;
    const std::vector<std::string> lines = TopLines(shown, rates, CLOCK, small);
    EXPECT_LE(lines.size(), 24u);
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 80u) << line;
    }
    const std::string text = Joined(lines);
    for (const char* header : {"TAG", "THREAD", "PROCESS", "PROGRAM", "SINCE", "POSTED", "/S", "FAILED", "LAST",
                               "STATE", "PEER", "TO PEER", "FROM PEER", "BACKLOG"}) {
        const std::string named = " " + std::string(header);
        EXPECT_TRUE(text.find(named + " ") != std::string::npos || text.find(named + "\n") != std::string::npos)
            << header << "\n" << text;
    }
    ExpectEveryRowWhole(text, *snapshot);
    // A line too long for the window goes on in the next, after a comma.
    EXPECT_NE(std::string::npos,
              text.find("broker: process 288, thread 292, port number 13, 9600 baud, WritePos 1234,\n  push mode\n"))
        << text;
}

// A window too short for every client: the last rows go, a line says how
// many, and the rest of the frame stays.
TEST(StatusView, TopLeavesOutTheLastClientsOfAShortWindowAndSaysHowMany)
{
    std::unique_ptr<BrokerStatusArea> snapshot = Snapshot();
    for (uint32_t i = 0; i < 30; ++i) {
        snapshot->clients[i] = Client(static_cast<uint8_t>(i), 400 + 4 * i, "broker_cli.exe", i);
    }
    snapshot->counts.clientCount = 30;
    const StatusShown shown = Shown(snapshot.get());
    WindowSize window;
    window.columns = 120;
    window.rows = 24;
    const std::vector<std::string> lines = TopLines(shown, StatusRates(), CLOCK, window);
    ASSERT_EQ(24u, lines.size());
    const std::string text = Joined(lines);
    // The title, the broker's lines, the bridge and its connection stay;
    // 7 clients fit in what is left beside the line about the others.
    EXPECT_EQ(0u, text.find("broker_cli top, the broker on port 13")) << text;
    EXPECT_NE(std::string::npos, text.find("\n  clients    30 registered\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\n     ... and 23 more clients (a taller window shows them)\n  bridge "))
        << text;
    EXPECT_NE(std::string::npos, text.find("\n     127.0.0.1:50123 ")) << text;
    EXPECT_NE(std::string::npos, text.find("\n       6     424 ")) << text;
    EXPECT_EQ(std::string::npos, text.find("\n       7     428 ")) << text;

    // No room for any: the line comes under the table's header.
    window.rows = 17;
    const std::string none = Joined(TopLines(shown, StatusRates(), CLOCK, window));
    EXPECT_NE(std::string::npos, none.find(" STATE\n     ... and 30 more clients (a taller window shows them)\n"))
        << none;
    window.rows = 16;
    EXPECT_EQ(none, Joined(TopLines(shown, StatusRates(), CLOCK, window))) << "what else there is stays";
}

// The keys and their kinds are what scripts read: a renamed key, a number
// written as a string or a flag as a number breaks them.
TEST(StatusJson, EveryPartUnderItsKeyNumbersAsNumbers)
{
    const std::unique_ptr<BrokerStatusArea> snapshot = Snapshot();
    snapshot->counts.clientCount = 1;
    snapshot->clients[0].state = CLIENT_ENDED;
    EXPECT_EQ(
        "{\"format\":1,\"now_ms\":1797514200000,"
        "\"broker\":{\"port_number\":13,\"process_id\":288,\"thread_id\":292,\"baud_rate\":9600,\"push\":true,"
        "\"write_pos\":1234,\"status\":true,\"started_at_ms\":1797513897000},"
        "\"line\":{\"baud_rate\":9600,\"data_bits\":7,\"parity\":\"even\",\"stop_bits\":\"1\",\"flow\":\"none\","
        "\"dtr\":\"driver\",\"rts\":\"driver\",\"up\":true,\"changed_at_ms\":1797514158000,\"times_lost\":1,"
        "\"times_back\":1},"
        "\"counts\":{\"bytes_read\":1234,\"bytes_written\":56,\"bursts\":1,\"requests\":{\"query\":3,"
        "\"register\":4,\"unregister\":1,\"send\":2,\"quit\":0,\"tick\":0,\"capabilities\":3,\"other\":1}},"
        "\"clients\":[{\"tag\":1,\"thread_id\":300,\"process_id\":296,\"program\":\"broker_cli.exe\","
        "\"registered_at_ms\":1797514110000,\"posted\":12,\"failed\":0,\"last_failure\":0,\"stuck\":false,"
        "\"ended\":true}],"
        "\"bridges\":[{\"thread_id\":308,\"listening\":\"127.0.0.1:2217\",\"raw\":false,"
        "\"started_at_ms\":1797514140000,\"accepted\":3,\"refused\":1,\"resets\":1,"
        "\"connections\":[{\"peer\":\"127.0.0.1:50123\",\"connected_at_ms\":1797514170000,\"bytes_to_peer\":1234,"
        "\"bytes_from_peer\":56,\"backlog\":7}]}]}",
        StatusJson(Shown(snapshot.get()), CLOCK));
}

TEST(StatusJson, StringsAreEscapedSoAnyProgramNameStaysValidJson)
{
    const struct {
        std::string text;
        const char* json;
    } cases[] = {
        {"plain.exe", "\"plain.exe\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {std::string("tab\there\n", 9), "\"tab\\u0009here\\u000A\""},
        {"caf\xE9.exe", "\"caf\\u00E9.exe\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.json, JsonString(c.text)) << c.text;
    }
}

TEST(StatusRates, PerSecondFromTheDifferenceEachClientByItsThread)
{
    const std::unique_ptr<BrokerStatusArea> before = Snapshot();
    std::unique_ptr<BrokerStatusArea> after = Snapshot();
    after->counts.bytesRead += 2000;
    after->counts.bytesWritten += 500;
    after->counts.bursts += 20;
    // Thread 300 unregistered, the others moved up, and thread 400 came.
    after->clients[0] = before->clients[1];
    after->clients[0].posted += 40;
    after->clients[1] = before->clients[2];
    after->clients[2] = Client(9, 400, "new.exe", 6);

    const StatusRates rates = RatesBetween(*before, *after, 2000);
    EXPECT_TRUE(rates.measured);
    EXPECT_DOUBLE_EQ(1000, rates.bytesIn);
    EXPECT_DOUBLE_EQ(250, rates.bytesOut);
    EXPECT_DOUBLE_EQ(10, rates.bursts);
    EXPECT_EQ(std::vector<double>({20, 0, 3}), rates.posted);
    EXPECT_DOUBLE_EQ(23, rates.notifications);

    // A broker started again on the port between the two counts from scratch:
    // no rate is better than a wrong one.
    after->counts.startedAtMs += 1;
    EXPECT_FALSE(RatesBetween(*before, *after, 2000).measured);
    EXPECT_FALSE(RatesBetween(*before, *before, 0).measured);
}

TEST(WallTime, LocalClockAndAgeToTheTwoLargestUnits)
{
    const struct {
        uint64_t atMs;
        WallClock clock;
        const char* local;
        const char* age;
    } cases[] = {
        {NOW_MS - 42000, CLOCK, "14:29:18", "42 s"},
        {NOW_MS - 303000, {NOW_MS, 0}, "13:24:57", "5 min 3 s"},
        {NOW_MS - 7500000, {NOW_MS, -5 * HOUR_MS}, "06:25:00", "2 h 5 min"},
        // Older than a day: the date too, on the local clock (here past midnight).
        {NOW_MS - 3 * 86400000ull - 4 * HOUR_MS, {NOW_MS, 11 * HOUR_MS}, "2026-12-14 20:30:00", "3 d 4 h"},
        {1709164800000ull, {1709164800000ull + 86400000ull, 0}, "2024-02-29 00:00:00", "1 d 0 h"},
        // The broker's clock a little ahead of the reader's.
        {NOW_MS + 500, CLOCK, "14:30:00", "0 s"},
        {0, CLOCK, "-", "-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.local, LocalTimeText(c.atMs, c.clock)) << c.atMs;
        if (c.atMs != 0) {
            EXPECT_EQ(c.age, AgeText(c.atMs, c.clock)) << c.atMs;
        } else {
            EXPECT_EQ("-", WhenText(c.atMs, c.clock));
        }
    }
}

// A status block is another process's: a time in it may be any number, and
// one no clock gives must neither overflow the arithmetic nor pass for a date.
TEST(WallTime, ATimePastTheYear9999IsShownAsUnknown)
{
    for (const uint64_t atMs : {253402300800000ull, 1ull << 63, ~0ull}) {
        for (const int64_t offset : {-14 * HOUR_MS, int64_t{0}, 14 * HOUR_MS}) {
            const WallClock clock = {NOW_MS, offset};
            EXPECT_EQ("?", LocalTimeText(atMs, clock)) << atMs << " " << offset;
            EXPECT_EQ("?", WhenText(atMs, clock)) << atMs << " " << offset;
        }
    }
    EXPECT_EQ("23:59:59", LocalTimeText(253402300799999ull, {NOW_MS, 0}));
}

}  // namespace
