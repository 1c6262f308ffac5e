#include "child_process_win32.h"
#include "shared_block_win32.h"
#include "shared_port_area.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Port numbers used here belong to this test alone: blocks are machine-wide.
const int TAKEOVER_PORT = 41;
const int SHARED_PORT = 42;

// The broker's block, made as start-up makes it and installed as its one view.
SharedBlock InstallBlock(int port)
{
    SharedBlock block = SharedBlock::Create(port);
    g_sharedArea = block.Area();
    return block;
}

TEST(SharedPortAreaWin32, ExistingBlockIsTakenOverUnchanged)
{
    const SharedBlock earlier = SharedBlock::Create(TAKEOVER_PORT);
    SharedPortArea* first = earlier.Area();
    ASSERT_NE(nullptr, first);
    EXPECT_FALSE(earlier.Mapping().AlreadyExisted());
    first->WritePos = 1234;
    first->RingData[1233] = 0x5A;

    const SharedBlock broker = InstallBlock(TAKEOVER_PORT);
    ASSERT_NE(nullptr, g_sharedArea);
    EXPECT_TRUE(broker.Mapping().AlreadyExisted());
    EXPECT_NE(first, g_sharedArea);  // a view of its own onto the same block
    EXPECT_EQ(1234, g_sharedArea->WritePos);
    EXPECT_EQ(0x5A, g_sharedArea->RingData[1233]);

    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(1234, RingWrite(bytes, 3));
    EXPECT_EQ(1237, first->WritePos);
    EXPECT_EQ(3, first->RingData[1236]);
}

TEST(SharedPortAreaWin32, AnotherProcessSeesWhatTheOwnerWrites)
{
    const SharedBlock block = InstallBlock(SHARED_PORT);
    ASSERT_NE(nullptr, g_sharedArea);
    EXPECT_EQ(0, g_sharedArea->WritePos);  // a new block starts zeroed
    g_sharedArea->WritePos = 409000;
    std::vector<uint8_t> data(1000);
    std::string expectedHex;
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 13 + 5);
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", data[i]);
        expectedHex += hex;
    }
    RingWrite(data.data(), static_cast<int32_t>(data.size()));

    ChildProcess peer;
    ASSERT_TRUE(peer.Start(ExeDir() + "test_peer.exe dump-block 42 409000 1000")) << peer.Error();
    EXPECT_EQ("WritePos=400", peer.ReadLine(20000));
    EXPECT_EQ(expectedHex, peer.ReadLine(20000));
    ASSERT_TRUE(peer.Wait(20000));
    EXPECT_EQ(0u, peer.ExitCode());
}

TEST(SharedPortAreaWin32, BlockNameCarriesTwoDigitPortNumbers)
{
    const SharedBlock made = SharedBlock::Create(10);
    ASSERT_NE(nullptr, made.Area());
    EXPECT_EQ("TALVIREN_10_", made.Name());
    // Opened by the literal name, as a client built elsewhere would.
    const NamedMapping opened =
        NamedMapping::Open("TALVIREN_10_", 411680, MappingAccess::Read);
    EXPECT_NE(nullptr, opened.View()) << opened.Describe("TALVIREN_10_");
}

}  // namespace
