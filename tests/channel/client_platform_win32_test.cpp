#include "broker_protocol.h"
#include "child_process_win32.h"
#include "client_platform_win32.h"
#include "client_table.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

int g_postAttempts = 0;

bool CountedWin32Post(uint32_t threadId, uint32_t message, uint32_t wParam, uint32_t lParam,
                      uint32_t& error)
{
    ++g_postAttempts;
    return Win32PostThreadMessage(threadId, message, wParam, lParam, error);
}

class ClientPlatformWin32 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(LoadOpenThreadEntry());
        SetClientPlatform(Win32ClientPlatform());
    }
    void TearDown() override { ReleaseOpenThreadEntry(); }

    // Starts a peer that waits for messages; returns its thread id.
    uint32_t StartWaitingPeer(ChildProcess& peer)
    {
        EXPECT_TRUE(peer.Start(ExeDir() + "test_peer.exe wait")) << peer.Error();
        return static_cast<uint32_t>(std::strtoul(peer.ReadLine(20000).c_str(), NULL, 10));
    }

    void EndPeer(ChildProcess& peer, uint32_t threadId)
    {
        uint32_t error = 0;
        ASSERT_TRUE(Win32PostThreadMessage(threadId, WM_BROKER_QUIT, 0, 0, error)) << error;
        ASSERT_TRUE(peer.Wait(20000));
    }
};

TEST_F(ClientPlatformWin32, LiveThreadOfAnotherProcessIsAliveAfterTheWait)
{
    ChildProcess peer;
    const uint32_t threadId = StartWaitingPeer(peer);
    ASSERT_NE(0u, threadId);
    EXPECT_EQ(threadId, peer.MainThreadId());

    const DWORD start = GetTickCount();
    EXPECT_TRUE(IsThreadAlive(threadId));
    EXPECT_GE(GetTickCount() - start, 150u);  // the 200 ms wait, with timer slack
    EndPeer(peer, threadId);
}

TEST_F(ClientPlatformWin32, EndedThreadAndUnknownIdAreGone)
{
    ChildProcess peer;
    const uint32_t threadId = StartWaitingPeer(peer);
    EndPeer(peer, threadId);
    EXPECT_FALSE(IsThreadAlive(threadId));
    EXPECT_FALSE(IsThreadAlive(0xFFFFFFF0u));
}

TEST_F(ClientPlatformWin32, PostsReachTheThreadWithSignedLParam)
{
    ChildProcess peer;
    const uint32_t threadId = StartWaitingPeer(peer);
    EXPECT_TRUE(PostWithRetry(threadId, WM_BROKER_REGISTER, 0xFFFFFFFFu, 0xFFFFFFFEu));
    EXPECT_EQ("465 FFFFFFFF -2", peer.ReadLine(20000));
    EndPeer(peer, threadId);
}

TEST_F(ClientPlatformWin32, PostToEndedThreadFailsWithItsErrorCode)
{
    ChildProcess peer;
    const uint32_t threadId = StartWaitingPeer(peer);
    // While a handle to the ended thread is held, the system still knows the
    // id and says it has no queue: the code at which the retries stop.
    HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, threadId);
    ASSERT_NE(static_cast<HANDLE>(NULL), thread);
    EndPeer(peer, threadId);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 20000));

    uint32_t error = 0;
    EXPECT_FALSE(Win32PostThreadMessage(threadId, WM_BROKER_DATA, 0, 1, error));
    EXPECT_EQ(1444u, error);
    ClientPlatform counted = Win32ClientPlatform();
    counted.postThreadMessage = CountedWin32Post;
    SetClientPlatform(counted);
    g_postAttempts = 0;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(PostWithRetry(threadId, WM_BROKER_DATA, 0, 1));
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(1, g_postAttempts);  // no retries
    CloseHandle(thread);

    // Without a handle the id is simply unknown; Windows and wine report that
    // with different codes, but never as success, and a look at the thread
    // tells either that it has ended: one attempt, nothing logged.
    error = 0;
    EXPECT_FALSE(Win32PostThreadMessage(threadId, WM_BROKER_DATA, 0, 1, error));
    EXPECT_NE(0u, error);
    g_postAttempts = 0;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(PostWithRetry(threadId, WM_BROKER_DATA, 0, 1));
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(1, g_postAttempts);
}

TEST_F(ClientPlatformWin32, LookFindsEndedOnlyAThreadThatHasEnded)
{
    ChildProcess peer;
    const uint32_t threadId = StartWaitingPeer(peer);
    EXPECT_FALSE(Win32ThreadEnded(threadId));
    EXPECT_FALSE(Win32ThreadEnded(GetCurrentThreadId()));

    HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, threadId);
    ASSERT_NE(static_cast<HANDLE>(NULL), thread);
    EndPeer(peer, threadId);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 20000));
    EXPECT_TRUE(Win32ThreadEnded(threadId));  // still known, and signalled
    CloseHandle(thread);
    EXPECT_TRUE(Win32ThreadEnded(threadId));  // no longer known
    EXPECT_TRUE(Win32ThreadEnded(0xFFFFFFF0u));
}

}  // namespace
