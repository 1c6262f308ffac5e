// The portable half of the support the tests and the benchmarks share: the
// broker's log read back (a line pulled and put back among it), and the ring
// as a client sees it.
#include "broker_log_tally.h"
#include "wire_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A stretch of a broker's log with every kind of line it writes while
// serving: the two start-up lines, requests, two reads that wrap at the
// ring's end, a post that failed twice and ran into the next line, and the
// last words with no line end.
const char* const SERVED_LOG =
    "hCom->Open success\n"
    "Open ComPort=\\\\.\\COM15,BaudRate=115200 ... ...\r\n"
    "Message=1130, wParam=1116, lParam=0\n"
    "QUERY: CLIENT=45C,1\n"
    "Register: CLIENT=45C,1\n"
    "Capabilities: CLIENT=460,0\n"
    "_\n"
    "Read: 100 Bytes(at 409550)\n"
    "_\n"
    "Read: 60 Bytes(at 10)\n"
    "Send: CLIENT=45C,800\n"
    "PostThreadMessage Error=87PostThreadMessage Error=87_\n"
    "UnRegister: CLIENT=45C,0\n"
    "NO CLIENT!\n"
    "Exit!";

void ExpectServedLogCounts(const BrokerLogTally& log, const std::string& how)
{
    EXPECT_EQ(14u, log.lines) << how;
    EXPECT_EQ(3u, log.ticks) << how;
    EXPECT_EQ(1u, log.sends) << how;
    EXPECT_EQ(1u, log.queries) << how;
    EXPECT_EQ(1u, log.registers) << how;
    EXPECT_EQ(1u, log.unregisters) << how;
    EXPECT_EQ(2u, log.capabilityQueries) << how;
    EXPECT_EQ(9u, log.Requests()) << how;
    EXPECT_EQ(2u, log.reads) << how;
    EXPECT_EQ(160u, log.readBytes) << how;
    EXPECT_EQ(2u, log.postErrors) << how;
    EXPECT_EQ(1u, log.noClient) << how;
    EXPECT_TRUE(log.faults.empty()) << how << ": " << (log.faults.empty() ? "" : log.faults[0]);
    EXPECT_EQ("Exit!", log.Rest()) << how;
}

}  // namespace

// The log is read as it grows, so a line may come in any number of pieces.
TEST(BrokerLogTally, CountsTheSameWhateverPiecesTheLogComesIn)
{
    const std::string log = SERVED_LOG;
    for (size_t piece : {log.size(), size_t{1}, size_t{2}, size_t{7}, size_t{64}}) {
        BrokerLogTally tally(409450);
        for (size_t at = 0; at < log.size(); at += piece) {
            tally.Feed(log.substr(at, piece));
        }
        ExpectServedLogCounts(tally, "pieces of " + std::to_string(piece));
    }
}

TEST(BrokerLogTally, LinesThatTellOfAFaultAreKept)
{
    const struct {
        const char* line;
        const char* fault;  // "" when the line tells of none
    } cases[] = {
        {"Port Error=21 in ClearErrors: The device is not ready.", "Port Error=21 in ClearErrors: The device is not ready."},
        {"Read: many Bytes(at 0)", "unreadable: Read: many Bytes(at 0)"},
        {"Read: 0 Bytes(at 0)", "unreadable: Read: 0 Bytes(at 0)"},
        {"Read: 10 Bytes(at 999)", "Read: 10 Bytes(at 999) (WritePos should be 110)"},
        {"Read: 10 Bytes(at 110)", ""},
        {"", ""},
        {"Open ComPort=COM3,BaudRate=9600 ... ...", ""},
    };
    for (const auto& c : cases) {
        BrokerLogTally tally(100);
        tally.Feed(std::string(c.line) + "\n");
        const std::string expected = c.fault;
        if (expected.empty()) {
            EXPECT_TRUE(tally.faults.empty()) << c.line;
        } else {
            ASSERT_EQ(1u, tally.faults.size()) << c.line;
            EXPECT_EQ(expected, tally.faults[0]);
        }
    }
}

TEST(BrokerLogTally, EachReadFollowsFromTheOneBefore)
{
    // Known start: the first read is held to it too.
    BrokerLogTally known(409590);
    known.Feed("Read: 20 Bytes(at 10)\nRead: 5 Bytes(at 15)\nRead: 5 Bytes(at 25)\n");
    ASSERT_EQ(1u, known.faults.size());
    EXPECT_EQ("Read: 5 Bytes(at 25) (WritePos should be 20)", known.faults[0]);
    // After a fault the next read is held to where that one said it ended.
    known.Feed("Read: 1 Bytes(at 26)\n");
    EXPECT_EQ(1u, known.faults.size());

    // Unknown start: the first read sets it.
    BrokerLogTally unknown;
    unknown.Feed("Read: 20 Bytes(at 1234)\nRead: 6 Bytes(at 1240)\n");
    EXPECT_TRUE(unknown.faults.empty());
    EXPECT_EQ(26u, unknown.readBytes);
}

TEST(BrokerLogTally, KeepsTheFirstFewFaultsOnly)
{
    BrokerLogTally tally;
    for (int i = 0; i < 20; ++i) {
        tally.Feed("fault " + std::to_string(i) + "\n");
    }
    ASSERT_EQ(8u, tally.faults.size());
    EXPECT_EQ("fault 0", tally.faults.front());
    EXPECT_EQ("fault 7", tally.faults.back());
    EXPECT_EQ(20u, tally.lines);
}

// A line pulled on purpose: the errors of the calls that find it gone belong
// to the loss; a loss or a return that does not fit is a fault.
TEST(BrokerLogTally, ALineLostAndBackIsCountedOnlyWhenItWasPulled)
{
    const std::string pulled =
        "Read: 10 Bytes(at 10)\n"
        "Port Error=109 in ReadBytes, Message:Broken pipe.\r\n"
        "Port lost: \\\\.\\COM9\n"
        "Port Error=21 in WriteBytes, Message:The device is not ready.\r\n"
        "Send: CLIENT=45C,800\n"
        "Port back: \\\\.\\COM9\n"
        "Read: 5 Bytes(at 15)\n";
    BrokerLogTally tally(0);
    tally.ExpectLoss();
    tally.Feed(pulled);
    EXPECT_TRUE(tally.faults.empty()) << (tally.faults.empty() ? "" : tally.faults[0]);
    EXPECT_EQ(1u, tally.linesLost);
    EXPECT_EQ(1u, tally.linesBack);
    EXPECT_EQ(2u, tally.lossErrors);
    EXPECT_EQ(1u, tally.lossWriteErrors);
    EXPECT_EQ(1u, tally.sendsWhileDown);
    EXPECT_EQ(15u, tally.readBytes) << "the ring goes on where it was";
    EXPECT_FALSE(tally.LineDown());

    const struct {
        bool announced;
        const char* log;
        const char* fault;
    } faults[] = {
        {false, "Port lost: COM9\n", "a line lost that nobody pulled: Port lost: COM9"},
        {false, "Port back: COM9\n", "a line back that was not lost: Port back: COM9"},
        {true, "Port lost: COM9\nPort lost: COM9\n", "a line lost that nobody pulled: Port lost: COM9"},
        {true, "Port lost: COM9\nSend: CLIENT=45C,800\nPort Error=21 in WriteBytes\n",
         "Port Error=21 in WriteBytes"},
        {true, "Port lost: COM9\nPort back: COM9\nPort Error=21 in ClearErrors\n",
         "Port Error=21 in ClearErrors"},
        {false, "Port Error=21 in ClearErrors\n", "Port Error=21 in ClearErrors"},
    };
    for (const auto& c : faults) {
        BrokerLogTally wrong;
        if (c.announced) {
            wrong.ExpectLoss();
        }
        wrong.Feed(c.log);
        ASSERT_EQ(1u, wrong.faults.size()) << c.log;
        EXPECT_EQ(c.fault, wrong.faults[0]) << c.log;
    }
}

// The ring arithmetic of readers outside the broker, held to the ring every
// client knows.
TEST(WireRing, DistanceAndCopyWrapAt409600)
{
    const struct {
        int32_t from, to, distance;
    } distances[] = {{5, 5, 0}, {5, 15, 10}, {15, 5, 409590}, {409599, 0, 1}, {0, 409599, 409599}};
    for (const auto& d : distances) {
        EXPECT_EQ(d.distance, WireRingDistance(d.from, d.to)) << d.from << " to " << d.to;
    }

    std::vector<uint8_t> ring(409600);
    for (size_t i = 0; i < ring.size(); ++i) {
        ring[i] = static_cast<uint8_t>(i * 7 + i / 256);
    }
    const struct {
        int32_t start, count;
    } copies[] = {{409590, 30}, {0, 409600}, {1000, 409600}, {409599, 1}, {7, 0}};
    for (const auto& c : copies) {
        std::vector<uint8_t> expected;
        for (int32_t i = 0; i < c.count; ++i) {
            expected.push_back(ring[static_cast<size_t>((c.start + i) % 409600)]);
        }
        std::vector<uint8_t> out(static_cast<size_t>(c.count) + 1, 0xEE);
        CopyOutOfRing(ring.data(), c.start, c.count, out.data());
        EXPECT_EQ(0xEE, out.back()) << c.start << ", " << c.count << ": wrote past the count";
        out.pop_back();
        EXPECT_EQ(expected, out) << c.start << ", " << c.count;
    }
}

