// Starting a broker as a new user does: its starter must get its own output
// to its end while the broker runs on, and the broker must not belong to the
// starter's console. A port name that would become more or less than one
// word of the broker's command line is refused before anything starts.
// Virtual line COM41.
#include "broker_client.h"
#include "broker_session_win32.h"
#include "child_process_win32.h"
#include "exe_dir_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const PORT_NAME = "\\\\.\\COM41";

// Asks the broker to end and waits for it.
void Quit(const BrokerInfo& broker)
{
    BrokerClient client(broker);
    client.QuitBroker();
    EXPECT_TRUE(client.WaitForBrokerEnd(E2E_TIMEOUT_MS));
}

TEST(StartBroker, RefusesAPortNameThatWouldNotStayOneWord)
{
    // The program named does not exist: a name that got as far as starting
    // it would fail as a system error instead.
    const std::string noProgram = "Z:\\no\\such\\port_broker.exe";
    for (const char* name : {"", "COM3 4800", "COM\"3", "--x"}) {
        try {
            StartBroker(noProgram, name, 9600, "", E2E_TIMEOUT_MS, BrokerMode::Push);
            ADD_FAILURE() << "[" << name << "] was taken";
        } catch (const ClientError& error) {
            EXPECT_EQ(ClientErrorKind::BadArgument, error.Kind()) << "[" << name << "] " << error.what();
        }
    }
}

// broker_cli start with only its standard output on a pipe, as
// out=$(broker_cli start ...) has it: the pipe reaches its end once
// broker_cli has, while the broker it started runs on.
TEST(StartBroker, AStarterCapturedThroughAPipeEndsWhileTheBrokerRuns)
{
    ChildProcess cli;
    ASSERT_TRUE(cli.Start("\"" + ExeDir() + "broker_cli.exe\" start " + PORT_NAME + " 9600")) << cli.Error();
    ASSERT_TRUE(cli.Wait(E2E_TIMEOUT_MS)) << "the starter's output did not end:\n" << cli.Output();
    EXPECT_EQ(0u, cli.ExitCode()) << cli.Output();
    EXPECT_NE(std::string::npos, cli.Output().find("no log")) << cli.Output();
    unsigned long thread = 0;
    const size_t at = cli.Output().find("thread ");
    ASSERT_NE(std::string::npos, at) << cli.Output();
    ASSERT_EQ(1, std::sscanf(cli.Output().c_str() + at, "thread %lu", &thread));
    const BrokerInfo broker = ProbeBroker(static_cast<uint32_t>(thread), E2E_TIMEOUT_MS);
    EXPECT_EQ(41, broker.portNumber);
    Quit(broker);
}

// The broker is none of the processes of its starter's console, so closing
// that console's window does not end it.
TEST(StartBroker, TheBrokerIsNotInItsStartersConsole)
{
    std::vector<DWORD> processes(64);
    DWORD count = GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size()));
    if (count == 0) {
        // Run by a test runner under wine, the test has a console in name
        // only; one of its own gives the broker one to join (or not). The
        // C runtime's output stays on the runner's pipe.
        FreeConsole();
        ASSERT_TRUE(AllocConsole()) << GetLastError();
    }
    const BrokerInfo broker =
        StartBroker(ExeDir() + "port_broker.exe", PORT_NAME, 9600, "", E2E_TIMEOUT_MS, BrokerMode::Push);
    count = GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size()));
    ASSERT_GT(count, 0u) << GetLastError();
    processes.resize(std::min<DWORD>(count, static_cast<DWORD>(processes.size())));
    EXPECT_NE(processes.end(), std::find(processes.begin(), processes.end(), GetCurrentProcessId()))
        << "the list is this console's";
    EXPECT_EQ(processes.end(), std::find(processes.begin(), processes.end(), broker.processId));
    Quit(broker);
}

}  // namespace
