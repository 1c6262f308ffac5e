// Clients in trouble beside healthy ones, end to end under wine: one killed
// while the device streams, and one stopped (SIGSTOP on its wine process) for
// the 20 s its stream takes, then continued. The healthy clients must
// get every byte in order, and the broker must spend nothing on the ended one
// (wine refuses posts to it with 87, where Windows says 1444). Every client is
// a test_peer process receiving through the client library. Virtual line 14;
// COM114 is its far end.
#include "broker_protocol.h"
#include "broker_session_win32.h"
#include "unix_side_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Faster than most UARTs, slow enough for the broker to read a pty that has
// no flow control without losing a byte, and slow enough that a healthy
// client held up for a second and more on a loaded machine is still less
// than a ring behind.
const uint32_t RATE = 250000;
const size_t PIECE = 1000;

std::string Whole(size_t total)
{
    return "received " + std::to_string(total) + " lost 0 wrong 0";
}

// How long a stream of total bytes may take at RATE on a loaded machine,
// where a broker that reads only when ticked may fall well behind the rate
// (the device is then held back, and nothing is lost).
DWORD StreamTimeoutMs(size_t total)
{
    return static_cast<DWORD>(total / RATE * 5000) + E2E_TIMEOUT_MS;
}

// Continues a stopped process however the test leaves, so that nothing of it
// stays stopped.
class StoppedProcess {
public:
    explicit StoppedProcess(int pid) : m_pid(pid) {}
    ~StoppedProcess() { Continue(); }
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;

    bool Continue()
    {
        const int pid = m_pid;
        m_pid = 0;
        return pid != 0 && ContinueUnixProcess(pid, E2E_TIMEOUT_MS);
    }

private:
    int m_pid;
};

class ClientTrouble : public ::testing::Test {
protected:
    // mode: "--push " or "" for a broker that its clients tick.
    void StartBroker(const std::string& mode)
    {
        ASSERT_TRUE(broker.Start(mode + "\\\\.\\COM14 115200"));
        ASSERT_TRUE(broker.WaitForOutput("Open ComPort"));
        ASSERT_TRUE(device.Open("COM114"));
    }

    // Starts a peer that registers under tag and takes total bytes; waits
    // until it has registered. mark names its command line for the Unix side.
    void StartPeer(ChildProcess& peer, int tag, size_t total, const std::string& mark = "")
    {
        ASSERT_TRUE(peer.Start(ExeDir() + "test_peer.exe receive " + std::to_string(broker.ThreadId()) + " " +
                               std::to_string(tag) + " " + std::to_string(total) + " 1 " + mark))
            << peer.Error();
        ASSERT_EQ("registered", peer.ReadLine(E2E_TIMEOUT_MS));
    }

    // What the peer says it got, once it is through.
    std::string Account(ChildProcess& peer)
    {
        const std::string account = peer.ReadLine(E2E_TIMEOUT_MS);
        EXPECT_TRUE(peer.Wait(E2E_TIMEOUT_MS));
        return account;
    }

    // The broker ends with its last client's unregistration, or when told
    // to quit while a killed client's entry keeps its table from emptying;
    // either way without a retry on its log.
    void ExpectEndWithoutRetries(bool quit)
    {
        if (quit) {
            ASSERT_TRUE(broker.Post(WM_BROKER_QUIT, 0, 0));
        }
        DWORD code = 1;
        ASSERT_TRUE(broker.WaitForExit(&code));
        EXPECT_EQ(0u, code);
        EXPECT_EQ(std::string::npos, broker.Output().find("PostThreadMessage Error"));
    }

    BrokerSession broker;
    DeviceEnd device;
};

struct Mode {
    const char* name;
    const char* arguments;
};

void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.name; }

class KilledClient : public ClientTrouble, public ::testing::WithParamInterface<Mode> {};

TEST_P(KilledClient, CostsTheOthersNothing)
{
    StartBroker(GetParam().arguments);
    const size_t total = 8 * RATE;
    ChildProcess first, doomed, second;
    StartPeer(first, 1, total);
    StartPeer(doomed, 2, total);
    StartPeer(second, 3, total);

    BackgroundWrite writer(device, PatternPieces(total, PIECE), RATE);
    // Killed once bursts are being announced to it.
    ASSERT_TRUE(broker.WaitForOutput("Read: "));
    TerminateProcess(doomed.Process(), 1);
    ASSERT_TRUE(doomed.Wait(E2E_TIMEOUT_MS));

    EXPECT_TRUE(writer.Finish(StreamTimeoutMs(total)));
    EXPECT_EQ(Whole(total), Account(first));
    EXPECT_EQ(Whole(total), Account(second));
    ExpectEndWithoutRetries(true);
}

INSTANTIATE_TEST_SUITE_P(Modes, KilledClient,
                         ::testing::Values(Mode{"Push", "--push "}, Mode{"Ticked", ""}),
                         [](const ::testing::TestParamInfo<Mode>& param) { return std::string(param.param.name); });

TEST_F(ClientTrouble, StoppedClientCostsTheOthersNothingAndIsToldWhatItLost)
{
    StartBroker("--push ");
    const size_t total = 20 * RATE;
    const std::string mark = UniqueToken();
    ChildProcess first, stopped, second;
    StartPeer(first, 1, total);
    StartPeer(stopped, 2, total, mark);
    StartPeer(second, 3, total);
    const int pid = UnixProcessWithToken(mark, E2E_TIMEOUT_MS);
    ASSERT_NE(0, pid);
    StoppedProcess stop(pid);
    ASSERT_TRUE(StopUnixProcess(pid, E2E_TIMEOUT_MS));

    BackgroundWrite writer(device, PatternPieces(total, PIECE), RATE);
    EXPECT_TRUE(writer.Finish(StreamTimeoutMs(total)));
    EXPECT_EQ(Whole(total), Account(first));
    EXPECT_EQ(Whole(total), Account(second));

    // Every notification waited in its queue; the bytes they name were
    // overwritten long ago, bar the last ring's worth.
    ASSERT_TRUE(stop.Continue());
    const std::string account = Account(stopped);
    unsigned long long received = 0, lost = 0, wrong = 1;
    ASSERT_EQ(3, std::sscanf(account.c_str(), "received %llu lost %llu wrong %llu", &received, &lost, &wrong))
        << account;
    EXPECT_EQ(total, received + lost);
    EXPECT_GT(lost, 0u);
    EXPECT_EQ(0u, wrong);
    EXPECT_EQ(0u, stopped.ExitCode());
    ExpectEndWithoutRetries(false);
}

}  // namespace
