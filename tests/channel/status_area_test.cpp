// The status block read while the broker writes it: a reader must take only
// whole snapshots, never one with fields from two different writes, of a
// version and size it knows or later ones. The broker's writing: its entries
// follow its table, wherever another writer of the same block moved the count.
#include "bridge_status_area.h"
#include "status_area.h"
#include "status_counting.h"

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

    // A later broker's layout, with fields added at the end, is read as far
    // as this reader knows it; an earlier or smaller one, or another kind, is not.
    const struct {
        uint32_t magic;
        uint32_t version;
        uint32_t size;
        SnapshotResult result;
    } headers[] = {
        {STATUS_MAGIC, STATUS_VERSION + 1, sizeof(BrokerStatusArea) + 64, SnapshotResult::Whole},
        {STATUS_MAGIC, STATUS_VERSION, sizeof(BrokerStatusArea) + 1, SnapshotResult::Whole},
        {STATUS_MAGIC, STATUS_VERSION - 1, sizeof(BrokerStatusArea), SnapshotResult::NotStatus},
        {STATUS_MAGIC, STATUS_VERSION, sizeof(BrokerStatusArea) - 1, SnapshotResult::NotStatus},
        {STATUS_MAGIC, STATUS_VERSION, 16, SnapshotResult::NotStatus},
        {BRIDGE_STATUS_MAGIC, STATUS_VERSION, sizeof(BrokerStatusArea), SnapshotResult::NotStatus},
    };
    for (const auto& header : headers) {
        area.header.magic = header.magic;
        area.header.version = header.version;
        area.header.size = header.size;
        EXPECT_EQ(header.result, ReadStatusSnapshot(area, copy)) << header.version << " " << header.size;
    }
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
    EXPECT_EQ(settings, PortSettingsOf(line));
    EXPECT_EQ("TALVIREN_12_STATUS", StatusAreaName(12));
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
    EndStatus();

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

// Two brokers under one port number ("COM1" and "\\.\COM101") share one
// block, each writing its own count of clients into it. Whatever count the
// other left, this broker's entries go where its own table has them, and
// nothing goes outside the table (the block is a heap block of its exact
// size, for the sanitizer to watch).
TEST(StatusArea, ACountAnotherWriterLeftNeitherPlacesNorMovesTheEntries)
{
    const uint32_t others[] = {0,   1, 3, STATUS_CLIENTS - 1, STATUS_CLIENTS, STATUS_CLIENTS + 1, 0x7FFFFFFF,
                               0xFFFFFFFF};
    for (const uint32_t other : others) {
        std::unique_ptr<BrokerStatusArea> area(new BrokerStatusArea());
        StartStatus(*area, 1000);
        StatusClientAdded(0xA, 1);
        StatusClientAdded(0xB, 2);
        area->counts.clientCount = other;
        StatusClientRemoved(0);
        EXPECT_EQ(1u, area->counts.clientCount) << other;
        area->counts.clientCount = other;
        StatusClientAdded(0xC, 3);
        EXPECT_EQ(2u, area->counts.clientCount) << other;
        area->counts.clientCount = other;
        StatusClientPosted(1, true, 0);
        StatusClientTagged(1, 9);
        StatusClientPosted(2, true, 0);  // beyond this broker's entries: ignored
        EndStatus();

        EXPECT_EQ(0xBu, area->clients[0].threadId) << other;
        EXPECT_EQ(0xCu, area->clients[1].threadId) << other;
        EXPECT_EQ(9, area->clients[1].tag) << other;
        EXPECT_EQ(1u, area->clients[1].posted) << other;
        EXPECT_EQ(0u, area->clients[2].threadId) << other;
        EXPECT_EQ(0u, area->clients[2].posted) << other;
    }
}

}  // namespace
