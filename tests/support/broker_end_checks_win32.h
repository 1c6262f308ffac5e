// How the broker exe must end in an end-to-end test: with exit code 0, having
// logged exactly what the test expects.
#pragma once

#include "broker_protocol.h"
#include "broker_session_win32.h"

#include <gtest/gtest.h>

#include <string>

// Checks that the broker ended cleanly, having logged exactly expectedLog.
inline void ExpectEnded(BrokerSession& broker, const std::string& expectedLog)
{
    DWORD code = 1;
    ASSERT_TRUE(broker.WaitForExit(&code));
    EXPECT_EQ(0u, code);
    EXPECT_EQ(expectedLog, broker.Output());
}

// Quits the broker and checks that it ended cleanly, having logged
// expectedLog and then the quit.
inline void ExpectQuit(BrokerSession& broker, const std::string& expectedLog)
{
    ASSERT_TRUE(broker.Post(WM_BROKER_QUIT, 0, 0));
    ExpectEnded(broker, expectedLog + "Quit: CLIENT=0,0\nExit!");
}
