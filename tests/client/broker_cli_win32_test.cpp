// broker_cli.exe against the real broker on the virtual line COM13, with the
// device played at its far end, COM113. The test thread itself stays a
// registered client throughout, so that the broker outlives each command's
// unregistration.
#include "broker_client.h"
#include "broker_session_win32.h"
#include "fake_broker_win32.h"
#include "shared_block_win32.h"
#include "shared_port_area.h"
#include "system_error_text_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const DEVICE = "COM113";
const uint8_t HOLDER_TAG = 1;

// broker_cli.exe run as a child, its standard output and error on one pipe and
// its standard input on another, which the test may keep open.
class Cli {
public:
    // With errorsToOutput false, standard error goes to the test's own.
    bool Start(const std::string& arguments, const std::string& input = "", bool keepInputOpen = false,
               bool errorsToOutput = true)
    {
        ChildOptions options;
        options.errorsToOutput = errorsToOutput;
        options.pipedInput = true;
        if (!m_process.Start("\"" + ExeDir() + "broker_cli.exe\" " + arguments, options)) {
            return false;
        }
        m_process.WriteInput(input);
        if (!keepInputOpen) {
            m_process.CloseInput();
        }
        return true;
    }

    void CloseInput() { m_process.CloseInput(); }

    // Why Start failed.
    const std::string& Error() const { return m_process.Error(); }

    // Reads until text appears in the output, or the time-out passes.
    bool WaitForOutput(const std::string& text) { return m_process.WaitForOutput(text, E2E_TIMEOUT_MS); }

    // Waits for the end and returns the exit status (99 when it had to be killed).
    DWORD Finish()
    {
        if (!m_process.Wait(E2E_TIMEOUT_MS)) {
            m_process.Kill();
        }
        return m_process.ExitCode();
    }

    const std::string& Output() { return m_process.Output(); }

private:
    ChildProcess m_process;
};

// Runs one command to its end; returns its exit status and fills output
// (standard output, and standard error too unless told otherwise).
DWORD RunCli(const std::string& arguments, std::string* output, bool errorsToOutput = true)
{
    Cli cli;
    if (!cli.Start(arguments, "", false, errorsToOutput)) {
        *output = "could not start broker_cli: " + cli.Error();
        return 98;
    }
    const DWORD code = cli.Finish();
    *output = cli.Output();
    return code;
}

// Runs one command to its end: it must end with that status, its output
// saying what it should.
void ExpectCli(const std::string& arguments, DWORD status, const std::string& says)
{
    std::string output;
    EXPECT_EQ(status, RunCli(arguments, &output)) << arguments << "\n" << output;
    EXPECT_NE(std::string::npos, output.find(says)) << arguments << "\n" << output;
}

class BrokerCliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string log = ExeDir() + "broker_cli_test." +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                ".log";
        DeleteFileA(log.c_str());
        std::string output;
        ASSERT_EQ(0u, RunCli("--log " + log + " --timeout 20000 start \\\\.\\COM13 9600", &output))
            << output;
        unsigned long process = 0;
        unsigned long thread = 0;
        const size_t at = output.find("process ");
        ASSERT_NE(std::string::npos, at) << output;
        ASSERT_EQ(2, std::sscanf(output.c_str() + at, "process %lu, thread %lu", &process, &thread))
            << output;
        EXPECT_NE(std::string::npos, output.find("port number 13, 9600 baud")) << output;
        m_brokerProcess = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, process);
        ASSERT_NE(static_cast<HANDLE>(NULL), m_brokerProcess);
        brokerThread = thread;

        ClientOptions options;
        options.replyTimeoutMs = E2E_TIMEOUT_MS;
        options.tickIntervalMs = 5;
        holder.reset(new BrokerClient(static_cast<uint32_t>(thread), options));
        holder->Register(HOLDER_TAG);
        ASSERT_TRUE(device.Open(DEVICE));
    }

    void TearDown() override
    {
        if (holder) {
            try {
                holder->QuitBroker();
            } catch (const ClientError&) {
                // it has ended already
            }
        }
        if (m_brokerProcess != NULL) {
            if (WaitForSingleObject(m_brokerProcess, E2E_TIMEOUT_MS) != WAIT_OBJECT_0) {
                TerminateProcess(m_brokerProcess, 99);
            }
            CloseHandle(m_brokerProcess);
        }
    }

    uint32_t brokerThread = 0;
    std::unique_ptr<BrokerClient> holder;
    DeviceEnd device;

private:
    HANDLE m_brokerProcess = NULL;
};

TEST_F(BrokerCliTest, ListQueryAndQuit)
{
    ASSERT_TRUE(device.Write(Bytes("abc")));
    RingBurst burst;
    ASSERT_TRUE(holder->Receive(burst, E2E_TIMEOUT_MS));

    std::string output;
    EXPECT_EQ(0u, RunCli("--port 13 list", &output)) << output;
    char expected[128];
    std::snprintf(expected, sizeof expected, "thread %lu, port number 13, 9600 baud, WritePos 3",
                  static_cast<unsigned long>(brokerThread));
    EXPECT_NE(std::string::npos, output.find(expected)) << output;

    EXPECT_EQ(0u, RunCli("--broker " + std::to_string(brokerThread) + " query 1", &output));
    EXPECT_NE(std::string::npos, output.find("tag 1 is taken by a running client")) << output;
    EXPECT_EQ(0u, RunCli("--port 13 query 0x2A", &output));
    EXPECT_NE(std::string::npos, output.find("tag 42 is free")) << output;

    EXPECT_EQ(0u, RunCli("--port 13 quit", &output)) << output;
    EXPECT_NE(std::string::npos, output.find("the broker on port 13 has ended")) << output;
    EXPECT_TRUE(holder->WaitForBrokerEnd(0));
}

TEST_F(BrokerCliTest, FailuresInPlainWordsAndExitStatus)
{
    // A client that died holding the send buffer.
    const SharedBlock block = SharedBlock::Open(13);
    SharedPortArea* area = block.Area();
    ASSERT_NE(nullptr, area);
    area->SendFlag = 0x7777;

    struct Case {
        std::string arguments;
        DWORD status;
        const char* says;
    };
    const Case cases[] = {
        {"--port 13 register 1", 3, "tag 1 is taken by another client that is still running"},
        {"--port 13 --timeout 300 send 8 text x", 6, "the send buffer has been held by thread 30583"},
        {"--port 99 query 1", 2, "no broker found on port 99"},
        {"--port 99 list", 2, "no broker found on port 99"},
        {"--broker 4000000000 query 1", 2, "there is no thread 4000000000"},
        {"--port 13 send 9 file Z:\\no\\such\\file", 7, "cannot read Z:\\no\\such\\file"},
        {"send 9 hex 4", 1, "not hex bytes"},
        {"frobnicate", 1, "unknown command: frobnicate"},
    };
    for (const Case& c : cases) {
        ExpectCli(c.arguments, c.status, c.says);
    }
    area->SendFlag = 0;
    // Nothing of the refused send reached the port, and the failed commands
    // gave their tags back.
    EXPECT_TRUE(device.Read(1, 300).empty());
    EXPECT_FALSE(holder->IsTagTaken(8));
}

TEST_F(BrokerCliTest, SendsTextHexAndFiles)
{
    std::string output;
    EXPECT_EQ(0u, RunCli("--port 13 send 2 text \"PING now\\r\\n\"", &output)) << output;
    EXPECT_EQ(Bytes("PING now\r\n"), device.Read(10));
    EXPECT_NE(std::string::npos, output.find("sent 10 bytes")) << output;

    EXPECT_EQ(0u, RunCli("--port 13 send 2 hex 00 ff:10", &output)) << output;
    EXPECT_EQ(std::vector<uint8_t>({0x00, 0xFF, 0x10}), device.Read(3));

    // Longer than one request.
    std::vector<uint8_t> contents(5000);
    for (size_t i = 0; i < contents.size(); ++i) {
        contents[i] = static_cast<uint8_t>(i * 31 + 7);
    }
    const std::string path = ExeDir() + "broker_cli_test_send.bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    std::fwrite(contents.data(), 1, contents.size(), file);
    std::fclose(file);
    EXPECT_EQ(0u, RunCli("--port 13 send 2 file \"" + path + "\"", &output)) << output;
    EXPECT_EQ(contents, device.Read(contents.size()));
    DeleteFileA(path.c_str());
}

TEST_F(BrokerCliTest, MonitorsShowEveryBurstAsTextAndHex)
{
    Cli text;
    Cli hex;
    ASSERT_TRUE(text.Start("--port 13 --tick 5 monitor 3 text 3"));
    ASSERT_TRUE(hex.Start("--port 13 --tick 5 monitor 4 hex 3"));
    ASSERT_TRUE(text.WaitForOutput("monitoring the broker on port 13 as tag 3")) << text.Output();
    ASSERT_TRUE(hex.WaitForOutput("monitoring the broker on port 13 as tag 4")) << hex.Output();
    ASSERT_TRUE(device.Write(Bytes("STATUS 1\r\n")));
    EXPECT_TRUE(text.WaitForOutput(" 10 bytes] STATUS 1\\r\\n")) << text.Output();
    EXPECT_TRUE(hex.WaitForOutput("  00000000  53 54 41 54 55 53 20 31  0D 0A")) << hex.Output();
    EXPECT_TRUE(hex.WaitForOutput("|STATUS 1..|")) << hex.Output();
    EXPECT_EQ(0u, text.Finish()) << text.Output();
    EXPECT_EQ(0u, hex.Finish()) << hex.Output();
}

TEST_F(BrokerCliTest, RegisterHoldsTheTagWhileInputLasts)
{
    Cli cli;
    ASSERT_TRUE(cli.Start("--port 13 register 20", "", true));
    ASSERT_TRUE(cli.WaitForOutput("holding tag 20")) << cli.Output();
    EXPECT_TRUE(holder->IsTagTaken(20));
    cli.CloseInput();
    EXPECT_EQ(0u, cli.Finish()) << cli.Output();
    EXPECT_NE(std::string::npos, cli.Output().find("gave up tag 20")) << cli.Output();
    EXPECT_FALSE(holder->IsTagTaken(20));
}

TEST_F(BrokerCliTest, TerminalSendsTypedLinesAndShowsWhatComesBack)
{
    std::vector<uint8_t> typed;
    std::thread answering([&]() {
        typed = device.Read(6);
        device.Write(Bytes("PONG\r\n"));
    });
    Cli cli;
    ASSERT_TRUE(cli.Start("--port 13 --tick 5 terminal 5", "PING\n", true));
    EXPECT_TRUE(cli.WaitForOutput("PONG\r\n")) << cli.Output();
    answering.join();
    EXPECT_EQ(Bytes("PING\r\n"), typed);
    cli.CloseInput();
    EXPECT_EQ(0u, cli.Finish()) << cli.Output();
}

// Commands that need no broker of the fixture's, or must find none.
TEST(BrokerCliAlone, HelpAndVersionPrintToStandardOutputAndEndWith0)
{
    const struct {
        const char* arguments;
        std::string output;  // all of it, or its start
    } cases[] = {
        {"--help", "usage: broker_cli [OPTIONS] COMMAND [ARGUMENTS]\r\n"},
        {"-h", "usage: broker_cli [OPTIONS] COMMAND [ARGUMENTS]\r\n"},
        {"help", "usage: broker_cli [OPTIONS] COMMAND [ARGUMENTS]\r\n"},
        {"--port 5 --help list", "usage: broker_cli [OPTIONS] COMMAND [ARGUMENTS]\r\n"},
        {"--version", std::string("broker_cli ") + PORT_BROKER_VERSION + "\r\n"},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(0u, RunCli(c.arguments, &output, false)) << c.arguments << "\n" << output;
        EXPECT_EQ(0u, output.find(c.output)) << c.arguments << "\n" << output;
        if (std::string(c.arguments) == "--version") {
            EXPECT_EQ(c.output, output);
        } else {
            EXPECT_NE(std::string::npos, output.find("\n  -h, --help ")) << output;
        }
    }
}

TEST(BrokerCliAlone, ListFindsNoBrokerWhenNoneRuns)
{
    ExpectCli("list", 2, "broker_cli: no broker found");
}

TEST(BrokerCliAlone, AStartThatFailsSaysWhy)
{
    // Line 77 of the build is never started: nothing is at that port's end.
    const struct {
        std::string arguments;
        DWORD status;
        std::string says;
    } cases[] = {
        // The port and the system's words for why, which the broker logged,
        // whether or not the broker was given a log.
        {"start \\\\.\\COM77", 2,
         "broker_cli: the broker could not open its port \\\\.\\COM77: " + SystemErrorText(ERROR_FILE_NOT_FOUND) +
             " (exit code -1111)\r\n"},
        {"--log " + ExeDir() + "broker_cli_test.FailedStart.log start --no-stay \\\\.\\COM77", 2,
         "broker_cli: the broker could not open its port \\\\.\\COM77: " + SystemErrorText(ERROR_FILE_NOT_FOUND) +
             " (exit code -1111)\r\n"},
        {"--exe Z:\\no\\such\\broker.exe start \\\\.\\COM77", 7, "broker_cli: cannot start Z:\\no\\such\\broker.exe"},
    };
    for (const auto& c : cases) {
        ExpectCli(c.arguments, c.status, c.says);
    }
}

// start gives a push broker that stays unless told otherwise: it outlives its
// last client, here a terminal, until a quit.
TEST(BrokerCliAlone, StartAsksForPushAndStayUnlessToldNotToAndListShowsTheMode)
{
    const struct {
        const char* start;
        const char* mode;
        bool ticked;  // whether its log shows the terminal's ticks
        bool stays;
    } cases[] = {
        {"start \\\\.\\COM13 9600", "push mode, stays until told to quit", false, true},
        {"start --no-push \\\\.\\COM13 9600", "tick mode, stays until told to quit", true, true},
        {"start --no-stay \\\\.\\COM13 9600", "push mode", false, false},
    };
    const std::string log = ExeDir() + "broker_cli_test.StartModes.log";
    for (const auto& c : cases) {
        DeleteFileA(log.c_str());
        std::string output;
        ASSERT_EQ(0u, RunCli("--log " + log + " --timeout 20000 " + c.start, &output)) << output;
        EXPECT_NE(std::string::npos, output.find(std::string("9600 baud, ") + c.mode + ", log in " + log + "\r\n"))
            << c.start << "\n" << output;
        unsigned long process = 0;
        const size_t at = output.find("process ");
        ASSERT_NE(std::string::npos, at) << output;
        ASSERT_EQ(1, std::sscanf(output.c_str() + at, "process %lu", &process)) << output;
        // Whatever fails below, the next case needs the line to itself.
        struct Stopper {
            OwnedHandle process;
            ~Stopper()
            {
                if (process && WaitForSingleObject(process.Get(), 0) != WAIT_OBJECT_0) {
                    TerminateProcess(process.Get(), 99);
                    WaitForSingleObject(process.Get(), E2E_TIMEOUT_MS);
                }
            }
        } broker{OwnedHandle(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, process))};
        ASSERT_TRUE(broker.process);

        EXPECT_EQ(0u, RunCli("--port 13 list", &output)) << output;
        const std::string mode(c.mode, std::string(c.mode).find(" mode") + 5);
        EXPECT_NE(std::string::npos, output.find("WritePos 0, " + mode + "\r\n")) << c.start << "\n" << output;

        // Bytes reach a client of either kind, which ticks only the one that
        // needs it; its unregistration ends the broker unless it stays.
        DeviceEnd device;
        ASSERT_TRUE(device.Open(DEVICE));
        Cli terminal;
        ASSERT_TRUE(terminal.Start("--port 13 --tick 5 terminal 3", "", true));
        ASSERT_TRUE(terminal.WaitForOutput("terminal on the broker on port 13 as tag 3")) << terminal.Output();
        ASSERT_TRUE(device.Write(Bytes("MODE\r\n")));
        EXPECT_TRUE(terminal.WaitForOutput("MODE\r\n")) << c.start << "\n" << terminal.Output();
        terminal.CloseInput();
        EXPECT_EQ(0u, terminal.Finish()) << terminal.Output();
        if (c.stays) {
            // Served on after its last client: asked, it answers; told, it quits.
            EXPECT_EQ(0u, RunCli("--port 13 query 3", &output)) << output;
            EXPECT_NE(std::string::npos, output.find("tag 3 is free")) << c.start << "\n" << output;
            EXPECT_EQ(0u, RunCli("--port 13 quit", &output)) << output;
        }
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(broker.process.Get(), E2E_TIMEOUT_MS))
            << c.start << ": the broker did not end";
        std::ifstream file(log, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(c.ticked, text.find("\n_\n") != std::string::npos) << c.start << "\n" << text;
        // The last client's going is logged all the same; only a quit ends one that stays.
        EXPECT_NE(std::string::npos, text.find("NO CLIENT!\n")) << c.start << "\n" << text;
        EXPECT_EQ(c.stays, text.find("Quit: CLIENT=") != std::string::npos) << c.start << "\n" << text;
    }
}

// A broker played by a thread of this test, on a block the test made.
const int32_t FAKE_PORT = 63;

TEST(BrokerCliAlone, ABrokerThatDoesNotAnswerEndsTheCommandWith4)
{
    const SharedBlock block = SharedBlock::Create(FAKE_PORT);
    ASSERT_NE(nullptr, block.Area()) << block.Describe();
    FakeBroker fake(FAKE_PORT, 9600, Silent);
    const std::string broker = "--broker " + std::to_string(fake.Info().threadId);
    const struct {
        const char* command;
        const char* says;
    } cases[] = {
        {"query 1", "broker_cli: the broker did not answer the query within 300 ms"},
        {"quit", "broker_cli: the broker on port 63 did not end within 300 ms"},
    };
    for (const auto& c : cases) {
        ExpectCli(broker + " --timeout 300 " + c.command, 4, c.says);
    }
}

TEST(BrokerCliAlone, AMonitorThatFellMoreThanARingBehindEndsWith5)
{
    const SharedBlock block = SharedBlock::Create(FAKE_PORT);
    SharedPortArea* area = block.Area();
    ASSERT_NE(nullptr, area) << block.Describe();
    // The broker announces 100 bytes at 0, misses a notification, and next
    // announces 100 bytes at 50: a ring and more later in the stream, so the
    // first burst was overwritten whole, and so was the head of the missed
    // stretch between, whose rest the monitor shows.
    for (int i = 0; i < 100; ++i) {
        area->RingData[50 + i] = static_cast<uint8_t>('a' + i % 26);
    }
    area->WritePos = 150;
    FakeBroker fake(FAKE_PORT, 9600, [](const FakeRequest& request) {
        std::vector<FakePost> posts;
        if (request.message == 0x465) {
            // Queued before the reply, so the monitor has them at once.
            posts.push_back(FakePost{0x468, 0, 100});
            posts.push_back(FakePost{0x468, 50, 100});
        }
        if (request.message != 0xC0C0) {
            posts.push_back(FakePost{request.message, FAKE_PORT, 9600});
        }
        return posts;
    });
    std::string output;
    EXPECT_EQ(5u, RunCli("--broker " + std::to_string(fake.Info().threadId) + " monitor 3 text 1", &output))
        << output;
    EXPECT_NE(std::string::npos,
              output.find(" [ring 0, 100 bytes] overrun of 100 bytes: overwritten before they could be read"))
        << output;
    EXPECT_NE(std::string::npos, output.find(" [ring 100, 409550 bytes] overrun of 10290 bytes")) << output;
    EXPECT_NE(std::string::npos, output.find("broker_cli: overrun: 10390 received bytes were lost")) << output;
    // The monitor gave its tag back.
    FakeRequest unregistered = {};
    EXPECT_TRUE(fake.WaitForRequest(0x466, &unregistered, E2E_TIMEOUT_MS));
}

}  // namespace
