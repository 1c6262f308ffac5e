// The status block read while the broker writes it: a reader must take only
// whole snapshots, never one with fields from two different writes.
#include "status_area.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

// Every field of snapshot k is made from k, so a snapshot put together from
// two writes shows at once.
LineStatus LineOf(uint32_t k)
{
    LineStatus line = {};
    line.baudRate = k;
    line.parity = static_cast<uint8_t>(k % 5);
    line.dataBits = static_cast<uint8_t>(5 + k % 4);
    line.stopBits = static_cast<uint8_t>(k % 3);
    line.flow = static_cast<uint8_t>(k % 6);
    line.dtr = static_cast<uint8_t>(k % 3);
    line.rts = static_cast<uint8_t>((k + 1) % 3);
    line.push = static_cast<uint8_t>(k & 1);
    line.up = static_cast<uint8_t>((k >> 1) & 1);
    line.changedAtMs = uint64_t{k} * 0x100000001ull;
    line.timesLost = ~k;
    line.timesBack = k * 7;
    return line;
}

TEST(StatusArea, AReaderNeverTakesATornSnapshot)
{
    BrokerStatusArea area = {};
    PublishLine(area, LineOf(0));
    const uint32_t writes = 200000;
    std::atomic<bool> done(false);
    std::thread writer([&]() {
        for (uint32_t k = 1; k <= writes; ++k) {
            PublishLine(area, LineOf(k));
        }
        done = true;
    });
    uint32_t whole = 0;
    uint32_t last = 0;
    bool finalSeen = false;
    while (!finalSeen) {
        const bool writerDone = done;
        BrokerStatusArea copy;
        const SnapshotResult result = ReadStatusSnapshot(area, copy);
        ASSERT_NE(SnapshotResult::NotStatus, result);
        if (result == SnapshotResult::Whole) {
            const uint32_t k = copy.line.baudRate;
            const LineStatus expected = LineOf(k);
            ASSERT_EQ(0, std::memcmp(&expected, &copy.line, sizeof expected)) << "torn at " << k;
            ASSERT_GE(k, last);
            last = k;
            ++whole;
            finalSeen = writerDone && k == writes;
        }
    }
    writer.join();
    EXPECT_GT(whole, 0u);
}

TEST(StatusArea, WhatIsNotAWholeStatusBlockIsSaidSo)
{
    BrokerStatusArea area = {};
    BrokerStatusArea copy;
    EXPECT_EQ(SnapshotResult::NotStatus, ReadStatusSnapshot(area, copy)) << "never published";

    PublishLine(area, LineOf(3));
    ASSERT_EQ(SnapshotResult::Whole, ReadStatusSnapshot(area, copy));
    EXPECT_EQ(STATUS_VERSION, copy.header.version);
    EXPECT_EQ(sizeof(BrokerStatusArea), copy.header.size);

    area.header.sequence |= 1u;  // a broker stopped halfway through a write
    EXPECT_EQ(SnapshotResult::Busy, ReadStatusSnapshot(area, copy));
    area.header.sequence += 1u;

    area.header.size = 16;  // a layout smaller than this reader knows
    EXPECT_EQ(SnapshotResult::NotStatus, ReadStatusSnapshot(area, copy));
}

TEST(StatusArea, SettingsGoThroughTheLineCodes)
{
    PortSettings settings;
    settings.parity = Parity::Mark;
    settings.dataBits = 6;
    settings.stopBits = StopBits::Two;
    settings.flow = FlowControl::DsrRts;
    settings.dtr = ControlLine::On;
    LineStatus line = {};
    SetLineSettings(line, settings);
    EXPECT_EQ(settings, LineSettingsOf(line));

    char name[32];
    ASSERT_TRUE(StatusAreaName(12, name, sizeof name));
    EXPECT_STREQ("TALVIREN_12_STATUS", name);
    EXPECT_FALSE(StatusAreaName(12, name, 10));
}

// The client entries follow the table: added at the end, retagged in place,
// removed with the later ones moving down and their counts with them.
TEST(StatusArea, ClientEntriesFollowTheTableWithTheirCounts)
{
    std::unique_ptr<BrokerStatusArea> area(new BrokerStatusArea());
    // A system that knows threads 0xA and 0xB, its clock a step on at each look.
    static uint64_t clock = 0;
    clock = 1000;
    SetStatusSystem({[](uint32_t threadId, uint32_t& processId, char* exeName, size_t size) {
                         processId = threadId == 0xC ? 0 : threadId + 0x10;
                         std::snprintf(exeName, size, "%s",
                                       threadId == 0xA   ? "first.exe"
                                       : threadId == 0xB ? "a-name-longer-than-the-thirty-one-characters-it-may-hold.exe"
                                                         : "");
                     },
                     []() { return clock += 1000; }});
    StatusClientAdded(0xA, 1);  // no block published: nothing happens
    g_statusArea = area.get();
    StartStatus(*area, 1000);
    StatusClientAdded(0xA, 1);
    StatusClientAdded(0xB, 2);
    StatusClientAdded(0xC, 3);
    StatusClientPosted(1, true, 0);
    StatusClientPosted(1, false, 1816);
    StatusClientPosted(2, true, 0);
    StatusClientState(1, CLIENT_STUCK);
    StatusClientTagged(2, 9);
    StatusClientRemoved(0);
    StatusClientPosted(7, true, 0);  // no such entry: ignored
    g_statusArea = nullptr;

    BrokerStatusArea copy;
    ASSERT_EQ(SnapshotResult::Whole, ReadStatusSnapshot(*area, copy));
    EXPECT_EQ(1000u, copy.counts.startedAtMs);
    ASSERT_EQ(2u, copy.counts.clientCount);
    const ClientStatus& b = copy.clients[0];
    EXPECT_EQ(0xBu, b.threadId);
    EXPECT_EQ(2, b.tag);
    EXPECT_EQ(0x1Bu, b.processId);
    EXPECT_EQ(3000u, b.registeredAtMs);
    EXPECT_EQ(1u, b.posted);
    EXPECT_EQ(1u, b.failed);
    EXPECT_EQ(1816u, b.lastFailure);
    EXPECT_EQ(CLIENT_STUCK, b.state);
    EXPECT_EQ(std::string("a-name-longer-than-the-thirty-o"), b.exeName);
    const ClientStatus& c = copy.clients[1];
    EXPECT_EQ(0xCu, c.threadId);
    EXPECT_EQ(9, c.tag);
    EXPECT_EQ(1u, c.posted);
    EXPECT_EQ(std::string(""), c.exeName);
    EXPECT_EQ(0u, c.processId);
    EXPECT_EQ(0u, copy.clients[2].threadId) << "the freed place is cleared";
    SetStatusSystem({[](uint32_t, uint32_t& processId, char* exeName, size_t) {
                         processId = 0;
                         exeName[0] = '\0';
                     },
                     []() { return uint64_t{0}; }});
}

}  // namespace
