#include "child_process_win32.h"
#include "shared_port_area.h"
#include "shared_port_area_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Port numbers used here belong to this test alone: blocks are machine-wide.
const int TAKEOVER_PORT = 41;
const int SHARED_PORT = 42;

SharedPortArea* MapOwnHandle(int port, HANDLE* mapping)
{
    char name[32];
    SharedAreaName(port, name, sizeof name);
    *mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0,
                                  static_cast<DWORD>(SHARED_AREA_SIZE), name);
    if (*mapping == NULL) {
        return nullptr;
    }
    return static_cast<SharedPortArea*>(MapViewOfFile(*mapping, FILE_MAP_READ | FILE_MAP_WRITE,
                                                      0, 0, static_cast<SIZE_T>(SHARED_AREA_SIZE)));
}

TEST(SharedPortAreaWin32, ExistingBlockIsTakenOverUnchanged)
{
    HANDLE mapping = NULL;
    SharedPortArea* first = MapOwnHandle(TAKEOVER_PORT, &mapping);
    ASSERT_NE(nullptr, first);
    first->WritePos = 1234;
    first->RingData[1233] = 0x5A;

    ASSERT_EQ(0, CreateSharedPortArea(TAKEOVER_PORT));
    ASSERT_NE(nullptr, g_sharedArea);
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
    ASSERT_EQ(0, CreateSharedPortArea(SHARED_PORT));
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
    ASSERT_EQ(0, CreateSharedPortArea(10));
    HANDLE opened = OpenFileMappingA(FILE_MAP_READ, FALSE, "TALVIREN_10_");
    EXPECT_NE(static_cast<HANDLE>(NULL), opened);
    CloseHandle(opened);
}

}  // namespace
