// port_broker_client.dll, called as a program in another language calls it,
// against the real broker on the virtual line COM2; the device is played at
// its far end, COM102. COM24 never gets a line: a test puts a plain file
// there, a port that opens but takes no settings. The library beneath has tests of its own
// (broker_client_win32_test.cpp): these are about what the C interface adds.
// They look for brokers among the running processes, so they run alone.
#include "port_broker_client.h"

#include "broker_session_win32.h"
#include "file_in_place_of_port_win32.h"
#include "growing_file_win32.h"
#include "status_block_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const PORT_NAME = "COM2";
const int32_t PORT_NUMBER = 2;
const int32_t BAUD = 9600;
const char* const DEVICE = "COM102";

std::string LastErrorText()
{
    std::vector<char> text(pb_last_error_text(nullptr, 0) + 1);
    pb_last_error_text(text.data(), static_cast<uint32_t>(text.size()));
    return text.data();
}

// A result and the failure text the calling thread had just after it.
struct Outcome {
    pb_result code;
    std::string text;
};

Outcome Outcome_(pb_result code)
{
    return Outcome{code, code == PB_OK ? std::string() : LastErrorText()};
}

void ExpectFailure(const Outcome& outcome, pb_result code, const std::string& says)
{
    EXPECT_EQ(code, outcome.code) << outcome.text;
    EXPECT_NE(std::string::npos, outcome.text.find(says)) << outcome.text;
}

class CInterfaceTest : public ::testing::Test {
protected:
    void TearDown() override { EndBroker(); }

    // Tells the broker to end, waits for it, and detaches. The broker ends
    // when told; a test that ended it already leaves a client whose quit
    // fails, which changes nothing.
    void EndBroker()
    {
        if (client != nullptr) {
            pb_quit_broker(client);
            int32_t ended = 0;
            pb_wait_for_broker_end(client, E2E_TIMEOUT_MS, &ended);
            EXPECT_EQ(PB_OK, pb_detach(client));
            client = nullptr;
        }
    }

    static std::string LogPath()
    {
        return ExeDir() + "c_api_test." +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    }

    // All the broker wrote to the log, once it has ended.
    static std::string ReadLog()
    {
        uint64_t at = 0;
        std::string text;
        ReadFileFrom(LogPath(), at, text);
        return text;
    }

    // Starts a broker on the line from port_broker.exe beside the DLL, attaches
    // this thread to it, and opens the device's end.
    void StartAndAttach(uint32_t flags)
    {
        DeleteFileA(LogPath().c_str());
        ASSERT_EQ(PB_OK, pb_start_broker(nullptr, PORT_NAME, BAUD, LogPath().c_str(), flags,
                                         E2E_TIMEOUT_MS, &broker))
            << LastErrorText();
        AttachStarted();
        ASSERT_TRUE(device.Open(DEVICE));
    }

    // The same through pb_start_broker_with, leaving the device's end closed.
    void StartWithAndAttach(const pb_line_settings* line, uint32_t flags)
    {
        DeleteFileA(LogPath().c_str());
        ASSERT_EQ(PB_OK, pb_start_broker_with(nullptr, PORT_NAME, BAUD, line, LogPath().c_str(), flags,
                                              E2E_TIMEOUT_MS, &broker))
            << LastErrorText();
        AttachStarted();
    }

    void AttachStarted()
    {
        const pb_options options = {E2E_TIMEOUT_MS, E2E_TIMEOUT_MS, 5};
        ASSERT_EQ(PB_OK, pb_attach_thread(broker.thread_id, &options, &client)) << LastErrorText();
    }

    // Receives until count bytes have come, through a buffer of the size of
    // each burst: first asked with none, which keeps the burst and says its size.
    std::vector<uint8_t> ReceiveBytes(size_t count)
    {
        std::vector<uint8_t> bytes;
        while (bytes.size() < count) {
            pb_burst burst;
            const pb_result sized = pb_receive(client, E2E_TIMEOUT_MS, &burst, nullptr, 0);
            if (sized != PB_BUFFER_TOO_SMALL) {
                ADD_FAILURE() << "a burst of bytes fitted no buffer: " << sized << " " << LastErrorText();
                break;
            }
            std::vector<uint8_t> buffer(burst.size);
            const int32_t start = burst.ring_start;
            EXPECT_EQ(PB_OK, pb_receive(client, 0, &burst, buffer.data(), burst.size));
            EXPECT_EQ(1u, burst.received);
            EXPECT_EQ(start, burst.ring_start);
            EXPECT_EQ(0, burst.lost);
            bytes.insert(bytes.end(), buffer.begin(), buffer.end());
        }
        return bytes;
    }

    pb_broker_info broker = {};
    pb_client* client = nullptr;
    DeviceEnd device;
};

TEST_F(CInterfaceTest, TalksThroughABrokerOfEitherKind)
{
    for (const uint32_t flags : {0u, PB_START_PUSH}) {
        SCOPED_TRACE(flags);
        StartAndAttach(flags);
        EXPECT_EQ(PORT_NUMBER, broker.port_number);
        EXPECT_EQ(BAUD, broker.baud_rate);
        EXPECT_EQ(flags, broker.push);
        pb_broker_info attached = {};
        ASSERT_EQ(PB_OK, pb_broker_info_of(client, &attached));
        EXPECT_EQ(broker.thread_id, attached.thread_id);
        EXPECT_EQ(broker.process_id, attached.process_id);

        int32_t taken = -1;
        ASSERT_EQ(PB_OK, pb_query_tag(client, 5, &taken));
        EXPECT_EQ(0, taken);
        ASSERT_EQ(PB_OK, pb_register(client, 5)) << LastErrorText();
        ASSERT_EQ(PB_OK, pb_query_tag(client, 5, &taken));
        EXPECT_EQ(1, taken);

        ASSERT_EQ(PB_OK, pb_send(client, "hello\r\n", 7)) << LastErrorText();
        EXPECT_EQ(Bytes("hello\r\n"), device.Read(7));
        ASSERT_TRUE(device.Write(Bytes("world")));
        EXPECT_EQ(PB_OK, pb_tick(client));
        EXPECT_EQ(Bytes("world"), ReceiveBytes(5));

        // A send in two halves: other requests are refused until it ends,
        // and it ends as a pb_send would, whether looked at or waited for.
        const std::string begun(3000, 'b');
        ASSERT_EQ(PB_OK, pb_begin_send(client, begun.data(), static_cast<uint32_t>(begun.size())))
            << LastErrorText();
        EXPECT_EQ(PB_BAD_ARGUMENT, pb_send(client, "x", 1));
        EXPECT_EQ(PB_BAD_ARGUMENT, pb_query_tag(client, 5, &taken));
        int32_t finished = -1;
        ASSERT_EQ(PB_OK, pb_try_finish_send(client, &finished)) << LastErrorText();
        if (finished == 0) {
            ASSERT_EQ(PB_OK, pb_finish_send(client)) << LastErrorText();
        }
        EXPECT_EQ(PB_OK, pb_finish_send(client));  // none pending
        ASSERT_EQ(PB_OK, pb_try_finish_send(client, &finished));
        EXPECT_EQ(1, finished);
        EXPECT_EQ(Bytes(begun), device.Read(begun.size()));

        // Nothing more comes: a short wait hands out nothing, without failing.
        pb_burst burst;
        uint8_t buffer[16];
        EXPECT_EQ(PB_OK, pb_receive(client, 50, &burst, buffer, sizeof buffer));
        EXPECT_EQ(0u, burst.received);

        ASSERT_EQ(PB_OK, pb_quit_broker(client));
        int32_t ended = 0;
        ASSERT_EQ(PB_OK, pb_wait_for_broker_end(client, E2E_TIMEOUT_MS, &ended));
        EXPECT_EQ(1, ended);
        ExpectFailure(Outcome_(pb_register(client, 6)), PB_BROKER_GONE, "pb_register: ");
        EXPECT_EQ(PB_OK, pb_detach(client));
        client = nullptr;
    }
}

TEST_F(CInterfaceTest, AttachesByPortNumberAndToTheOneRunning)
{
    StartAndAttach(PB_START_PUSH);
    for (const bool byPort : {true, false}) {
        pb_client* other = nullptr;
        ASSERT_EQ(PB_OK, byPort ? pb_attach_port(PORT_NUMBER, nullptr, &other)
                                : pb_attach_running(nullptr, &other))
            << LastErrorText();
        pb_broker_info found = {};
        ASSERT_EQ(PB_OK, pb_broker_info_of(other, &found));
        EXPECT_EQ(broker.thread_id, found.thread_id);
        EXPECT_EQ(1u, found.push);
        EXPECT_EQ(PB_OK, pb_detach(other));
    }
}

// An attach on a thread whose client has a send pending searches for brokers
// as ever, and the send still ends with its own reply: the attach waited for
// that reply and kept it for pb_finish_send. Its bytes go once.
TEST_F(CInterfaceTest, AnAttachLeavesABegunSendOfTheThreadItsReply)
{
    StartAndAttach(0);
    ASSERT_EQ(PB_OK, pb_register(client, 1)) << LastErrorText();
    const pb_options options = {E2E_TIMEOUT_MS, E2E_TIMEOUT_MS, 5};
    const struct {
        const char* what;
        std::function<pb_result(pb_client**)> attach;
    } attaches[] = {
        {"pb_attach_thread",
         [&](pb_client** other) { return pb_attach_thread(broker.thread_id, &options, other); }},
        {"pb_attach_port", [&](pb_client** other) { return pb_attach_port(PORT_NUMBER, &options, other); }},
        {"pb_attach_running", [&](pb_client** other) { return pb_attach_running(&options, other); }},
    };
    for (const auto& a : attaches) {
        ASSERT_EQ(PB_OK, pb_begin_send(client, "hello", 5)) << a.what << ": " << LastErrorText();
        pb_client* other = nullptr;
        EXPECT_EQ(PB_OK, a.attach(&other)) << a.what << ": " << LastErrorText();
        EXPECT_EQ(PB_OK, pb_detach(other)) << a.what;
        EXPECT_EQ(PB_OK, pb_finish_send(client)) << a.what << ": " << LastErrorText();
        EXPECT_EQ(Bytes("hello"), device.Read(5)) << a.what;
    }
}

TEST_F(CInterfaceTest, EveryFailureComesWithItsCodeAndText)
{
    StartAndAttach(0);
    ASSERT_EQ(PB_OK, pb_register(client, 1));
    pb_broker_info started;
    pb_client* none = nullptr;
    const struct {
        const char* what;
        Outcome outcome;
        pb_result code;
        const char* says;
    } cases[] = {
        {"no broker on a port", Outcome_(pb_attach_port(77, nullptr, &none)), PB_NO_BROKER,
         "pb_attach_port: no broker found on port 77"},
        {"no such thread", Outcome_(pb_attach_thread(4000000000u, nullptr, &none)), PB_NO_BROKER,
         "pb_attach_thread: there is no thread 4000000000"},
        {"a port that cannot be opened",
         Outcome_(pb_start_broker(nullptr, "\\\\.\\COM77", BAUD, nullptr, 0, E2E_TIMEOUT_MS, &started)),
         PB_NO_BROKER, "pb_start_broker: the broker could not open its port \\\\.\\COM77: "},
        {"no such program",
         Outcome_(pb_start_broker("Z:\\no\\such\\broker.exe", PORT_NAME, BAUD, nullptr, 0, 1000, &started)),
         PB_SYSTEM_ERROR, "pb_start_broker: "},
        {"a tag above 255", Outcome_(pb_register(client, 256)), PB_BAD_ARGUMENT,
         "pb_register: tag 256 is not in 0..255"},
        {"no client", Outcome_(pb_send(nullptr, "x", 1)), PB_BAD_ARGUMENT, "pb_send: the client is NULL"},
        {"no data", Outcome_(pb_send(client, nullptr, 1)), PB_BAD_ARGUMENT, "pb_send: the data is NULL"},
        {"no answer's place", Outcome_(pb_query_tag(client, 1, nullptr)), PB_BAD_ARGUMENT,
         "pb_query_tag: the place for the answer is NULL"},
        {"no burst's place", Outcome_(pb_receive(client, 0, nullptr, nullptr, 0)), PB_BAD_ARGUMENT,
         "pb_receive: the place for the burst is NULL"},
        {"unknown flags",
         Outcome_(pb_start_broker(nullptr, PORT_NAME, BAUD, nullptr, 2, 1000, &started)),
         PB_BAD_ARGUMENT, "pb_start_broker: unknown flags 2"},
        {"no port name", Outcome_(pb_start_broker(nullptr, nullptr, BAUD, nullptr, 0, 1000, &started)),
         PB_BAD_ARGUMENT, "pb_start_broker: the port name is NULL"},
        {"a port name that is two words",
         Outcome_(pb_start_broker(nullptr, "COM3 4800", BAUD, nullptr, 0, 1000, &started)),
         PB_BAD_ARGUMENT, "pb_start_broker: the port name \"COM3 4800\" holds white space"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectFailure(c.outcome, c.code, c.says);
    }
    EXPECT_EQ(nullptr, none);

    // A taken tag, asked for by a client of another thread, and a send of a
    // client that holds no tag.
    Outcome refused{};
    Outcome unregistered{};
    std::thread([&]() {
        pb_client* second = nullptr;
        ASSERT_EQ(PB_OK, pb_attach_port(PORT_NUMBER, nullptr, &second)) << LastErrorText();
        refused = Outcome_(pb_register(second, 1));
        unregistered = Outcome_(pb_send(second, "x", 1));
        pb_detach(second);
    }).join();
    ExpectFailure(refused, PB_REFUSED, "pb_register: tag 1 is taken by another client that is still running");
    ExpectFailure(unregistered, PB_NOT_REGISTERED, "pb_send: register a tag first");
}

TEST_F(CInterfaceTest, AClientServesOnlyTheThreadThatAttachedIt)
{
    StartAndAttach(PB_START_PUSH);
    ASSERT_EQ(PB_OK, pb_register(client, 4));
    EXPECT_EQ(PB_BAD_ARGUMENT, pb_register(client, 300));
    const std::string ownText = LastErrorText();

    Outcome registered{};
    Outcome detached{};
    std::thread([&]() {
        registered = Outcome_(pb_register(client, 9));
        detached = Outcome_(pb_detach(client));
    }).join();
    ExpectFailure(registered, PB_WRONG_THREAD, "pb_register: the client belongs to thread ");
    ExpectFailure(detached, PB_WRONG_THREAD, "pb_detach: the client belongs to thread ");
    // The other thread's failures are its own, and the client still works here.
    EXPECT_EQ(ownText, LastErrorText());
    ASSERT_TRUE(device.Write(Bytes("still here")));
    EXPECT_EQ(Bytes("still here"), ReceiveBytes(10));
}

// A broker given line settings other than the defaults, or asked for its
// status, publishes its line; one started as before does not, and says so.
TEST_F(CInterfaceTest, LineStatusTellsWhetherAndHowTheBrokerPublishesItsLine)
{
    // A line the port keeps whole: the status tells what the port holds, and
    // a pty under wine keeps no data size but 8 and no parity.
    const pb_line_settings framed = {PB_PARITY_NONE, 8, PB_STOP_BITS_TWO, PB_FLOW_XON_XOFF, PB_CONTROL_OFF,
                                     PB_CONTROL_ON};
    const pb_line_settings zeros = {0, 0, 0, 0, 0, 0};
    const pb_line_settings defaults = {PB_PARITY_NONE, 8, PB_STOP_BITS_ONE, PB_FLOW_NONE, PB_CONTROL_DRIVER,
                                       PB_CONTROL_DRIVER};
    const struct {
        const char* what;
        bool withLine;  // through pb_start_broker_with, else pb_start_broker
        const pb_line_settings* line;
        uint32_t flags;
        bool published;
    } cases[] = {
        {"pb_start_broker", false, nullptr, 0, false},
        {"no line, no flag", true, nullptr, 0, false},
        {"the default line, given", true, &zeros, PB_START_PUSH, false},
        {"asked for its status", true, nullptr, PB_START_STATUS, true},
        {"a line of its own", true, &framed, PB_START_PUSH, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = StatusClockMs();
        if (c.withLine) {
            StartWithAndAttach(c.line, c.flags);
        } else {
            StartAndAttach(c.flags);
        }
        const uint64_t after = StatusClockMs();
        const uint32_t push = (c.flags & PB_START_PUSH) != 0 ? 1u : 0u;
        EXPECT_EQ(push, broker.push);

        pb_line_status status;
        const Outcome outcome = Outcome_(pb_line_status_of(client, &status));
        if (!c.published) {
            ExpectFailure(outcome, PB_NO_STATUS,
                          "pb_line_status_of: the broker on port 2 publishes no status of its line");
            EndBroker();
            continue;
        }
        ASSERT_EQ(PB_OK, outcome.code) << outcome.text;
        EXPECT_EQ(BAUD, status.baud_rate);
        const pb_line_settings& expected = c.line != nullptr ? *c.line : defaults;
        EXPECT_EQ(0, std::memcmp(&expected, &status.settings, sizeof expected));
        EXPECT_EQ(push, status.push);
        EXPECT_EQ(1u, status.up);
        EXPECT_EQ(0u, status.reserved);
        EXPECT_LE(before, status.changed_at_ms);
        EXPECT_GE(after, status.changed_at_ms);
        EXPECT_EQ(0u, status.times_lost);
        EXPECT_EQ(0u, status.times_back);

        // It only reads, so a thread that did not attach the client may ask.
        pb_line_status fromOther;
        Outcome other{};
        std::thread([&]() { other = Outcome_(pb_line_status_of(client, &fromOther)); }).join();
        ASSERT_EQ(PB_OK, other.code) << other.text;
        EXPECT_EQ(0, std::memcmp(&status, &fromOther, sizeof status));
        EndBroker();
    }
}

// The broker's counts move by what this client did and nothing else, and its
// table shows this client as it is: thread, process, program, tag, when.
TEST_F(CInterfaceTest, StatusTellsWhatTheBrokerCountedAndWhoIsOnTheLine)
{
    StartWithAndAttach(nullptr, PB_START_PUSH | PB_START_STATUS);
    ASSERT_TRUE(device.Open(DEVICE));
    pb_status before;
    uint32_t count = 99;
    ASSERT_EQ(PB_OK, pb_status_of(client, &before, nullptr, 0, &count)) << LastErrorText();
    EXPECT_EQ(0u, count);
    EXPECT_EQ(0u, before.client_count);
    EXPECT_EQ(1u, before.line.up);

    const uint64_t registering = StatusClockMs();
    ASSERT_EQ(PB_OK, pb_register(client, 7)) << LastErrorText();
    const uint64_t registered = StatusClockMs();
    ASSERT_TRUE(device.Write(Bytes("12345")));
    uint64_t bursts = 0;
    for (uint32_t got = 0; got < 5; ++bursts) {
        pb_burst burst;
        uint8_t buffer[64];
        ASSERT_EQ(PB_OK, pb_receive(client, E2E_TIMEOUT_MS, &burst, buffer, sizeof buffer)) << LastErrorText();
        ASSERT_EQ(1u, burst.received);
        got += burst.size;
    }
    ASSERT_EQ(PB_OK, pb_send(client, "hello\r\n", 7)) << LastErrorText();
    EXPECT_EQ(Bytes("hello\r\n"), device.Read(7));

    pb_status after;
    pb_client_status clients[2];
    std::memset(clients, 0xAB, sizeof clients);
    ASSERT_EQ(PB_OK, pb_status_of(client, &after, clients, 2, &count)) << LastErrorText();
    ASSERT_EQ(1u, count);
    EXPECT_EQ(1u, after.client_count);
    EXPECT_EQ(before.started_at_ms, after.started_at_ms);
    EXPECT_EQ(before.bytes_read + 5, after.bytes_read);
    EXPECT_EQ(before.bytes_written + 7, after.bytes_written);
    EXPECT_EQ(before.bursts + bursts, after.bursts);
    // A push broker is never ticked, and a receive asks it nothing.
    uint32_t expected[PB_REQUEST_KINDS];
    std::memcpy(expected, before.requests, sizeof expected);
    ++expected[PB_REQUEST_REGISTER];
    ++expected[PB_REQUEST_SEND];
    EXPECT_EQ(std::vector<uint32_t>(expected, expected + PB_REQUEST_KINDS),
              std::vector<uint32_t>(after.requests, after.requests + PB_REQUEST_KINDS));

    const pb_client_status& self = clients[0];
    EXPECT_EQ(GetCurrentThreadId(), self.thread_id);
    EXPECT_EQ(GetCurrentProcessId(), self.process_id);
    EXPECT_EQ(7u, self.tag);
    EXPECT_EQ(0u, self.state);
    EXPECT_STREQ("c_api_test.exe", self.program);
    EXPECT_LE(registering, self.registered_at_ms);
    EXPECT_GE(registered, self.registered_at_ms);
    EXPECT_EQ(0xABABABABu, clients[1].thread_id) << "beyond the table";

    // Any thread may ask; none may ask for clients without room for them.
    pb_status fromOther;
    Outcome other{};
    std::thread([&]() { other = Outcome_(pb_status_of(client, &fromOther, nullptr, 0, nullptr)); }).join();
    ASSERT_EQ(PB_OK, other.code) << other.text;
    EXPECT_EQ(after.bytes_read, fromOther.bytes_read);
    ExpectFailure(Outcome_(pb_status_of(client, &after, nullptr, 1, &count)), PB_BAD_ARGUMENT,
                  "pb_status_of: the place for the clients is NULL");
    ExpectFailure(Outcome_(pb_status_of(client, nullptr, clients, 2, &count)), PB_BAD_ARGUMENT,
                  "pb_status_of: the place for the status is NULL");
    EndBroker();

    // A broker started as before publishes none, and says so.
    StartAndAttach(PB_START_PUSH);
    ExpectFailure(Outcome_(pb_status_of(client, &after, clients, 2, &count)), PB_NO_STATUS,
                  "pb_status_of: the broker on port 2 publishes no status");
    EXPECT_EQ(0u, count);
}

// Asks for the line until it is up (or down), the broker noticing the change
// on its own; false when it was not within the time-out.
bool WaitForLine(pb_client* client, uint32_t up, pb_line_status& status)
{
    const DWORD start = GetTickCount();
    while (pb_line_status_of(client, &status) == PB_OK && GetTickCount() - start < E2E_TIMEOUT_MS) {
        if (status.up == up) {
            return true;
        }
        Sleep(10);
    }
    return false;
}

// A push broker takes its line back when it returns, and its status follows:
// down and up, when, and how often.
TEST_F(CInterfaceTest, LineStatusFollowsALineThatGoesAndComesBack)
{
    // A line the port keeps whole (a pty under wine keeps no parity).
    const pb_line_settings line = {PB_PARITY_NONE, 8, PB_STOP_BITS_TWO, PB_FLOW_CTS_RTS, PB_CONTROL_ON,
                                   PB_CONTROL_DRIVER};
    StartWithAndAttach(&line, PB_START_PUSH);
    pb_line_status started;
    ASSERT_EQ(PB_OK, pb_line_status_of(client, &started)) << LastErrorText();

    // The line as it is once it has gone or come back, the change no earlier
    // than the one before.
    uint64_t since = started.changed_at_ms;
    const auto expectLine = [&](uint32_t up, uint32_t timesLost, uint32_t timesBack) {
        pb_line_status status;
        ASSERT_TRUE(WaitForLine(client, up, status)) << LastErrorText();
        EXPECT_EQ(timesLost, status.times_lost);
        EXPECT_EQ(timesBack, status.times_back);
        EXPECT_LE(since, status.changed_at_ms);
        since = status.changed_at_ms;
        EXPECT_EQ(BAUD, status.baud_rate);
        EXPECT_EQ(0, std::memcmp(&line, &status.settings, sizeof line));
    };
    ASSERT_TRUE(StopVirtualLine(PORT_NUMBER));
    expectLine(0, 1, 0);
    ASSERT_TRUE(StartVirtualLine(PORT_NUMBER));
    expectLine(1, 1, 1);
}

// Settings out of range or that no port can hold are refused before anything
// starts: not even the log is opened. Settings the port itself refuses end
// the broker at once, and the log says which.
TEST_F(CInterfaceTest, LineSettingsRefusedComeWithTheirCodeAndText)
{
    const struct {
        const char* what;
        pb_line_settings line;
        uint32_t flags;
        const char* says;
    } refused[] = {
        {"5 data bits, 2 stop bits", {PB_PARITY_NONE, 5, PB_STOP_BITS_TWO, 0, 0, 0}, 0,
         "pb_start_broker_with: line settings: 5 data bits cannot go with 2 stop bits"},
        {"DTR held where the flow drives it", {0, 8, 0, PB_FLOW_CTS_DTR, PB_CONTROL_ON, 0}, 0,
         "pb_start_broker_with: line settings: DTR cannot be held on: flow control ctsdtr drives it"},
        {"a parity out of range", {9, 8, 0, 0, 0, 0}, 0,
         "pb_start_broker_with: line settings: parity 9 is not in 0..4"},
        {"an unknown flag", {0, 8, 0, 0, 0, 0}, 16, "pb_start_broker_with: unknown flags 16"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        DeleteFileA(LogPath().c_str());
        pb_broker_info started;
        ExpectFailure(Outcome_(pb_start_broker_with(nullptr, PORT_NAME, BAUD, &c.line, LogPath().c_str(),
                                                    c.flags, E2E_TIMEOUT_MS, &started)),
                      PB_BAD_ARGUMENT, c.says);
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(LogPath().c_str()));
    }

    const FileInPlaceOfPort file(24);
    ASSERT_TRUE(file.Made());
    const pb_line_settings framed = {PB_PARITY_EVEN, 7, PB_STOP_BITS_ONE, 0, 0, 0};
    pb_broker_info started;
    ExpectFailure(Outcome_(pb_start_broker_with(nullptr, file.PortName().c_str(), BAUD, &framed,
                                                LogPath().c_str(), 0, E2E_TIMEOUT_MS, &started)),
                  PB_NO_BROKER,
                  "pb_start_broker_with: the broker's port " + file.PortName() + " would not take the line settings: ");
    const std::string log = ReadLog();
    EXPECT_NE(std::string::npos, log.find("Line settings refused: 7E1")) << log;

    pb_line_status status;
    ExpectFailure(Outcome_(pb_line_status_of(nullptr, &status)), PB_BAD_ARGUMENT,
                  "pb_line_status_of: the client is NULL");
    ExpectFailure(Outcome_(pb_line_status_of(nullptr, nullptr)), PB_BAD_ARGUMENT,
                  "pb_line_status_of: the place for the line's status is NULL");
}

// The C example (examples/c_client.c) as a user runs it.
class CExampleTest : public CInterfaceTest {
protected:
    // Runs it to its end; with answer, the device answers the line it sends.
    DWORD RunExample(const std::string& arguments, bool answer, std::string* output)
    {
        ChildProcess example;
        ChildOptions options;
        options.errorsToOutput = true;
        if (!example.Start("\"" + ExeDir() + "c_client.exe\" " + arguments, options)) {
            *output = example.Error();
            return 98;
        }
        if (answer) {
            EXPECT_EQ(Bytes("answer me\r\n"), device.Read(11));
            EXPECT_TRUE(device.Write(Bytes("ANSWER\r\n")));
        }
        if (!example.Wait(E2E_TIMEOUT_MS)) {
            example.Kill();
        }
        *output = example.Output();
        return example.ExitCode();
    }
};

TEST_F(CExampleTest, SendsReceivesAndReportsFailuresByCodeAndText)
{
    // A broker that publishes its line, which the example tells.
    const pb_line_settings framed = {PB_PARITY_NONE, 8, PB_STOP_BITS_TWO, 0, 0, 0};  // kept whole by a pty
    StartWithAndAttach(&framed, 0);
    ASSERT_TRUE(device.Open(DEVICE));
    // Held here, so that the broker outlives the example's unregistration.
    ASSERT_EQ(PB_OK, pb_register(client, 1));

    std::string output;
    EXPECT_EQ(0u, RunExample("2 5 \"answer me\"", true, &output)) << output;
    for (const char* says : {"attached to the broker on port 2 (thread ", "its line: 9600 baud, 8N2, up",
                             "sent 11 bytes",
                             "received 8 bytes at ring offset ", "(0 lost): ANSWER\\x0D\\x0A"}) {
        EXPECT_NE(std::string::npos, output.find(says)) << says << "\n" << output;
    }

    const struct {
        const char* arguments;
        DWORD status;
        const char* says;
    } failures[] = {
        {"2 1 x", PB_REFUSED,
         "c_client: pb_register failed with code 4: pb_register: tag 1 is taken by another client"},
        {"77 5 x", PB_NO_BROKER,
         "c_client: pb_attach_port failed with code 1: pb_attach_port: no broker found on port 77"},
    };
    for (const auto& c : failures) {
        EXPECT_EQ(c.status, RunExample(c.arguments, false, &output)) << c.arguments << "\n" << output;
        EXPECT_NE(std::string::npos, output.find(c.says)) << c.arguments << "\n" << output;
    }
}

}  // namespace
