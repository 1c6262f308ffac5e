// Status blocks by name, as their writers make them and their readers open
// them: what a writer publishes a reader copies whole, a later writer's
// larger block is read as far as this reader knows it, and a block smaller
// than the reader's layout is not mapped at all, so no reader reads past one.
#include "status_block_win32.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Port numbers used here belong to this test alone: blocks are machine-wide.
const int PUBLISHED_PORT = 43;
const int LATER_PORT = 44;
const int SMALL_PORT = 45;
// No test makes a block of this number.
const int ABSENT_PORT = 49;

// A later broker's block: the fields of this one, and more added at the end
// (more than a page, so that the system cannot map it over an earlier block).
struct LaterStatusArea {
    static constexpr uint32_t MAGIC = STATUS_MAGIC;
    static constexpr uint32_t VERSION = STATUS_VERSION + 1;

    StatusHeader header;
    LineStatus line;
    BrokerCounts counts;
    ClientStatus clients[STATUS_CLIENTS];
    uint8_t addedLater[8192];
};

template <class Block>
void PublishRate(Block& block, uint32_t baudRate)
{
    BeginStatusChange(block);
    block.line.baudRate = baudRate;
    EndStatusChange(block);
}

TEST(StatusBlockWin32, WhatTheWriterPublishesAReaderOfItsVersionOrAnEarlierOneReads)
{
    const StatusBlock writer = StatusBlock::Create(StatusAreaName(PUBLISHED_PORT));
    ASSERT_NE(nullptr, writer.Area()) << writer.Describe();
    PublishRate(*writer.Area(), 9600);
    const StatusBlock reader = StatusBlock::Open(StatusAreaName(PUBLISHED_PORT));
    BrokerStatusArea copy;
    ASSERT_EQ(SnapshotResult::Whole, reader.Read(copy)) << reader.Describe();
    EXPECT_EQ(9600u, copy.line.baudRate);

    const StatusBlockOf<LaterStatusArea> later = StatusBlockOf<LaterStatusArea>::Create(StatusAreaName(LATER_PORT));
    ASSERT_NE(nullptr, later.Area()) << later.Describe();
    PublishRate(*later.Area(), 115200);
    const StatusBlock earlierReader = StatusBlock::Open(StatusAreaName(LATER_PORT));
    ASSERT_EQ(SnapshotResult::Whole, earlierReader.Read(copy)) << earlierReader.Describe();
    EXPECT_EQ(115200u, copy.line.baudRate);
    EXPECT_EQ(STATUS_VERSION + 1, copy.header.version);
    EXPECT_EQ(sizeof(LaterStatusArea), copy.header.size);
    // A reader of the later layout takes no earlier block.
    const std::unique_ptr<LaterStatusArea> laterCopy(new LaterStatusArea());
    EXPECT_NE(SnapshotResult::Whole,
              StatusBlockOf<LaterStatusArea>::Open(StatusAreaName(PUBLISHED_PORT)).Read(*laterCopy));
}

TEST(StatusBlockWin32, ABlockSmallerThanTheReadersLayoutIsNotMapped)
{
    const NamedMapping small = NamedMapping::Create(StatusAreaName(SMALL_PORT), 4096);
    ASSERT_NE(nullptr, small.View()) << small.Describe("the small block");
    const StatusBlock reader = StatusBlock::Open(StatusAreaName(SMALL_PORT));
    EXPECT_EQ(nullptr, reader.Area());
    EXPECT_EQ(0u, reader.Describe().find("cannot map the status block TALVIREN_45_STATUS ")) << reader.Describe();
    BrokerStatusArea copy;
    EXPECT_EQ(SnapshotResult::NotStatus, reader.Read(copy));

    const StatusBlock none = StatusBlock::Open(StatusAreaName(ABSENT_PORT));
    EXPECT_EQ(0u, none.Describe().find("cannot open the status block TALVIREN_49_STATUS ")) << none.Describe();
    EXPECT_EQ(SnapshotResult::NotStatus, none.Read(copy));
}

TEST(StatusBlockWin32, ABridgesBlockIsMadeAndReadTheSameWay)
{
    const std::string name = BridgeStatusAreaName(PUBLISHED_PORT, 77);
    const BridgeStatusBlock writer = BridgeStatusBlock::Create(name);
    ASSERT_NE(nullptr, writer.Area()) << writer.Describe();
    BeginStatusChange(*writer.Area());
    writer.Area()->totals.connectionCount = 2;
    EndStatusChange(*writer.Area());
    BridgeStatusArea copy;
    ASSERT_EQ(SnapshotResult::Whole, BridgeStatusBlock::Open(name).Read(copy));
    EXPECT_EQ(2u, ConnectionsIn(copy));
}

}  // namespace
