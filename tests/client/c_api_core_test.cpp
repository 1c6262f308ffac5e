// What the C interface decides without Windows: result codes, the failure
// text of each thread, options, line settings, the hand-out of bursts and of
// the line's status; and that C lays out its structures as C++ does.
#include "c_api_core.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern "C" {
uint32_t CSizeOfOptions(void);
uint32_t CSizeOfBrokerInfo(void);
void COffsetsOfBurst(uint32_t offsets[6]);
uint32_t CSizeOfLineSettings(void);
void COffsetsOfLineStatus(uint32_t offsets[8]);
void COffsetsOfStatus(uint32_t offsets[9]);
void COffsetsOfClientStatus(uint32_t offsets[11]);
}

namespace {

std::string FailureText()
{
    char text[MAX_FAILURE_TEXT + 1];
    CopyFailureText(text, sizeof text);
    return text;
}

RingBurst Burst(int32_t start, std::vector<uint8_t> bytes, int64_t lost = 0)
{
    RingBurst burst;
    burst.start = start;
    burst.count = static_cast<int32_t>(bytes.size() + static_cast<size_t>(lost));
    burst.streamOffset = 100;
    burst.lost = lost;
    burst.bytes = bytes;
    return burst;
}

TEST(CInterfaceHeader, CLaysOutTheStructuresAsCppDoes)
{
    EXPECT_EQ(sizeof(pb_options), CSizeOfOptions());
    EXPECT_EQ(sizeof(pb_broker_info), CSizeOfBrokerInfo());
    uint32_t offsets[6];
    COffsetsOfBurst(offsets);
    const uint32_t cpp[6] = {offsetof(pb_burst, stream_offset), offsetof(pb_burst, lost),
                             offsetof(pb_burst, ring_start),    offsetof(pb_burst, count),
                             offsetof(pb_burst, size),          offsetof(pb_burst, received)};
    EXPECT_EQ(std::vector<uint32_t>(cpp, cpp + 6), std::vector<uint32_t>(offsets, offsets + 6));

    EXPECT_EQ(sizeof(pb_line_settings), CSizeOfLineSettings());
    uint32_t line[8];
    COffsetsOfLineStatus(line);
    const uint32_t cppLine[8] = {offsetof(pb_line_status, baud_rate),     offsetof(pb_line_status, settings),
                                 offsetof(pb_line_status, push),          offsetof(pb_line_status, up),
                                 offsetof(pb_line_status, reserved),      offsetof(pb_line_status, changed_at_ms),
                                 offsetof(pb_line_status, times_lost),    offsetof(pb_line_status, times_back)};
    EXPECT_EQ(std::vector<uint32_t>(cppLine, cppLine + 8), std::vector<uint32_t>(line, line + 8));

    uint32_t status[9];
    COffsetsOfStatus(status);
    const uint32_t cppStatus[9] = {offsetof(pb_status, line),          offsetof(pb_status, started_at_ms),
                                   offsetof(pb_status, bytes_read),    offsetof(pb_status, bytes_written),
                                   offsetof(pb_status, bursts),        offsetof(pb_status, requests),
                                   offsetof(pb_status, client_count),  offsetof(pb_status, reserved),
                                   sizeof(pb_status)};
    EXPECT_EQ(std::vector<uint32_t>(cppStatus, cppStatus + 9), std::vector<uint32_t>(status, status + 9));
    uint32_t client[11];
    COffsetsOfClientStatus(client);
    const uint32_t cppClient[11] = {
        offsetof(pb_client_status, thread_id),    offsetof(pb_client_status, process_id),
        offsetof(pb_client_status, tag),          offsetof(pb_client_status, state),
        offsetof(pb_client_status, last_failure), offsetof(pb_client_status, reserved),
        offsetof(pb_client_status, registered_at_ms), offsetof(pb_client_status, posted),
        offsetof(pb_client_status, failed),       offsetof(pb_client_status, program),
        sizeof(pb_client_status)};
    EXPECT_EQ(std::vector<uint32_t>(cppClient, cppClient + 11), std::vector<uint32_t>(client, client + 11));
}

// Each kind has a code of its own, but for the two that came after the C
// interface's codes were fixed: they keep the code a C caller has always had
// for them, and their text tells them apart.
TEST(CInterfaceResults, EveryFailureKindHasACode)
{
    const struct {
        ClientErrorKind kind;
        pb_result code;
    } cases[] = {
        {ClientErrorKind::NoBroker, PB_NO_BROKER},
        {ClientErrorKind::BrokerGone, PB_BROKER_GONE},
        {ClientErrorKind::TimedOut, PB_TIMED_OUT},
        {ClientErrorKind::Refused, PB_REFUSED},
        {ClientErrorKind::SendBufferBusy, PB_SEND_BUFFER_BUSY},
        {ClientErrorKind::NotRegistered, PB_NOT_REGISTERED},
        {ClientErrorKind::BadReply, PB_BAD_REPLY},
        {ClientErrorKind::System, PB_SYSTEM_ERROR},
        {ClientErrorKind::BadArgument, PB_BAD_ARGUMENT},
        {ClientErrorKind::SeveralBrokers, PB_NO_BROKER},
        {ClientErrorKind::LineServed, PB_NO_BROKER},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.code, ResultOf(c.kind)) << static_cast<int>(c.kind);
    }
}

TEST(CInterfaceResults, FailureTextIsCutToTheBufferAndTellsItsWholeLength)
{
    EXPECT_EQ(PB_REFUSED, Fail(PB_REFUSED, "tag 1 is taken"));
    char small[5];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(14u, CopyFailureText(small, sizeof small));
    EXPECT_STREQ("tag ", small);
    EXPECT_EQ(14u, CopyFailureText(nullptr, 0));
    // Capacity 1 holds the terminating zero alone.
    EXPECT_EQ(14u, CopyFailureText(small, 1));
    EXPECT_STREQ("", small);

    const std::string longText(MAX_FAILURE_TEXT + 50, 'a');
    Fail(PB_SYSTEM_ERROR, longText);
    EXPECT_EQ(longText.substr(0, MAX_FAILURE_TEXT), FailureText());
}

TEST(CInterfaceResults, FailureOfACallNamesTheCall)
{
    EXPECT_EQ(PB_NO_BROKER, Fail(PB_NO_BROKER, "pb_attach_port", "no broker found on port 9"));
    EXPECT_EQ("pb_attach_port: no broker found on port 9", FailureText());
    const std::string longText(MAX_FAILURE_TEXT, 'b');
    Fail(PB_INTERNAL_ERROR, "pb_send", longText.c_str());
    EXPECT_EQ("pb_send: " + longText.substr(0, MAX_FAILURE_TEXT - 9), FailureText());
}

TEST(CInterfaceResults, EachThreadKeepsItsOwnFailureText)
{
    Fail(PB_TIMED_OUT, "this thread's failure");
    std::string other;
    std::thread([&other]() {
        other = FailureText();
        Fail(PB_NO_BROKER, "the other thread's failure");
    }).join();
    EXPECT_EQ("", other);
    EXPECT_EQ("this thread's failure", FailureText());
}

TEST(CInterfaceOptions, NullAndZeroFieldsTakeTheDefaults)
{
    const ClientOptions defaults;
    const ClientOptions none = OptionsFrom(nullptr);
    EXPECT_EQ(defaults.replyTimeoutMs, none.replyTimeoutMs);
    EXPECT_EQ(defaults.sendBufferTimeoutMs, none.sendBufferTimeoutMs);
    EXPECT_EQ(defaults.tickIntervalMs, none.tickIntervalMs);

    const pb_options some = {0, 700, 0};
    const ClientOptions chosen = OptionsFrom(&some);
    EXPECT_EQ(defaults.replyTimeoutMs, chosen.replyTimeoutMs);
    EXPECT_EQ(700u, chosen.sendBufferTimeoutMs);
    EXPECT_EQ(defaults.tickIntervalMs, chosen.tickIntervalMs);
}

pb_line_settings LineSettings(uint32_t parity, uint32_t dataBits, uint32_t stopBits, uint32_t flow,
                              uint32_t dtr, uint32_t rts)
{
    return pb_line_settings{parity, dataBits, stopBits, flow, dtr, rts};
}

// The flags each start call takes, and the line's codes: what is out of range
// is refused by name before anything starts; NULL and zeros are the defaults.
TEST(CInterfaceStart, FlagsAndLineCodesBecomeTheBrokersOptionsOrAreRefused)
{
    const uint32_t both = PB_START_PUSH | PB_START_STATUS;
    const BrokerStartOptions plain = StartOptionsFrom(0, PB_START_PUSH, nullptr);
    EXPECT_EQ(BrokerMode::Ticked, plain.mode);
    EXPECT_FALSE(plain.status);
    EXPECT_EQ(PortSettings(), plain.line);
    const pb_line_settings zeros = LineSettings(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(PortSettings(), StartOptionsFrom(0, both, &zeros).line);
    const BrokerStartOptions flagged = StartOptionsFrom(both, both, nullptr);
    EXPECT_EQ(BrokerMode::Push, flagged.mode);
    EXPECT_TRUE(flagged.status);
    EXPECT_FALSE(flagged.stay || flagged.quietReads || plain.stay || plain.quietReads);
    const uint32_t every = both | PB_START_STAY | PB_START_QUIET_READS;
    const BrokerStartOptions staying = StartOptionsFrom(PB_START_STAY, every, nullptr);
    EXPECT_TRUE(staying.stay);
    EXPECT_FALSE(staying.quietReads || staying.status);
    EXPECT_TRUE(StartOptionsFrom(PB_START_QUIET_READS, every, nullptr).quietReads);

    const struct {
        uint32_t flags;
        uint32_t known;
        pb_line_settings line;
        const char* says;
    } refused[] = {
        {PB_START_STATUS, PB_START_PUSH, zeros, "unknown flags 2"},
        {PB_START_STAY, both, zeros, "unknown flags 4"},
        {16, every, zeros, "unknown flags 16"},
        {0, both, LineSettings(5, 8, 0, 0, 0, 0), "line settings: parity 5 is not in 0..4"},
        {0, both, LineSettings(0, 4, 0, 0, 0, 0), "line settings: data_bits 4 is not in 5..8 (or 0, for 8)"},
        {0, both, LineSettings(0, 9, 0, 0, 0, 0), "line settings: data_bits 9 is not in 5..8"},
        {0, both, LineSettings(0, 8, 3, 0, 0, 0), "line settings: stop_bits 3 is not in 0..2"},
        {0, both, LineSettings(0, 8, 0, 6, 0, 0), "line settings: flow_control 6 is not in 0..5"},
        {0, both, LineSettings(0, 8, 0, 0, 3, 0), "line settings: dtr 3 is not in 0..2"},
        {0, both, LineSettings(0, 8, 0, 0, 0, 0x80000000u), "line settings: rts 2147483648 is not in 0..2"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.says);
        try {
            StartOptionsFrom(c.flags, c.known, &c.line);
            ADD_FAILURE() << "taken";
        } catch (const ClientError& error) {
            EXPECT_EQ(ClientErrorKind::BadArgument, error.Kind());
            EXPECT_EQ(0u, std::string(error.what()).find(c.says)) << error.what();
        }
    }
}

// A line's settings go to the broker as the codes name them, and come back
// in its status code for code, each field in its own place.
TEST(CInterfaceLine, SettingsGoAsTheCodesNameThemAndComeBackInTheStatus)
{
    const struct {
        pb_line_settings given;
        const char* broker;  // what the broker is given, in its own words
    } cases[] = {
        {LineSettings(PB_PARITY_EVEN, 7, PB_STOP_BITS_ONE, PB_FLOW_XON_XOFF, PB_CONTROL_OFF, PB_CONTROL_ON),
         "7E1, flow xonxoff, DTR off, RTS on"},
        {LineSettings(PB_PARITY_SPACE, 5, PB_STOP_BITS_ONE_AND_HALF, PB_FLOW_CTS_DTR, PB_CONTROL_DRIVER,
                      PB_CONTROL_OFF),
         "5S1.5, flow ctsdtr, DTR driver, RTS off"},
        {LineSettings(PB_PARITY_ODD, 6, PB_STOP_BITS_TWO, PB_FLOW_DSR_RTS, PB_CONTROL_ON, PB_CONTROL_DRIVER),
         "6O2, flow dsrrts, DTR on, RTS driver"},
        {LineSettings(PB_PARITY_MARK, 8, PB_STOP_BITS_TWO, PB_FLOW_DSR_DTR, PB_CONTROL_DRIVER, PB_CONTROL_DRIVER),
         "8M2, flow dsrdtr, DTR driver, RTS driver"},
        {LineSettings(PB_PARITY_NONE, 8, PB_STOP_BITS_ONE, PB_FLOW_CTS_RTS, PB_CONTROL_DRIVER, PB_CONTROL_DRIVER),
         "8N1, flow rtscts, DTR driver, RTS driver"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.broker);
        BrokerLine line;
        line.settings = StartOptionsFrom(0, 0, &c.given).line;
        EXPECT_EQ(c.broker, DescribePortSettings(line.settings));
        pb_line_status status;
        ASSERT_EQ(PB_OK, HandOutLine(true, line, 3, status));
        EXPECT_EQ(0, std::memcmp(&c.given, &status.settings, sizeof c.given));
    }
}

TEST(CInterfaceLine, StatusIsHandedOutWholeOrSaidToBeMissing)
{
    BrokerLine line;
    line.baudRate = 38400;
    line.push = true;
    line.up = false;
    line.changedAtMs = 0x0000018C12345678ull;  // above 32 bits, as every time since 1970 is
    line.timesLost = 3;
    line.timesBack = 2;
    pb_line_status status;
    std::memset(&status, 0xAB, sizeof status);
    ASSERT_EQ(PB_OK, HandOutLine(true, line, 7, status));
    EXPECT_EQ(38400, status.baud_rate);
    EXPECT_EQ(8u, status.settings.data_bits);
    EXPECT_EQ(1u, status.push);
    EXPECT_EQ(0u, status.up);
    EXPECT_EQ(0u, status.reserved);
    EXPECT_EQ(0x0000018C12345678ull, status.changed_at_ms);
    EXPECT_EQ(3u, status.times_lost);
    EXPECT_EQ(2u, status.times_back);

    line.up = true;
    ASSERT_EQ(PB_OK, HandOutLine(true, line, 7, status));
    EXPECT_EQ(1u, status.up);

    std::memset(&status, 0xAB, sizeof status);
    EXPECT_EQ(PB_NO_STATUS, HandOutLine(false, line, 7, status));
    EXPECT_EQ(std::vector<uint8_t>(sizeof status, 0),
              std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&status), reinterpret_cast<uint8_t*>(&status + 1)));
    EXPECT_EQ("pb_line_status_of: the broker on port 7 publishes no status of its line; start it with line "
              "settings or PB_START_STATUS",
              FailureText());
}

// A broker's status with n clients, each field of entry i made from i so a
// field handed out to the wrong place or entry shows.
std::unique_ptr<BrokerStatusArea> StatusWith(uint32_t clients)
{
    std::unique_ptr<BrokerStatusArea> area(new BrokerStatusArea());
    area->line.baudRate = 115200;
    area->line.dataBits = 8;
    area->line.up = 1;
    area->line.changedAtMs = 0x0000018C00000001ull;
    area->counts.startedAtMs = 0x0000018C00000000ull;
    area->counts.bytesRead = 0x100000001ull;
    area->counts.bytesWritten = 56;
    area->counts.bursts = 12;
    for (uint32_t kind = 0; kind < REQUEST_KINDS; ++kind) {
        area->counts.requests[kind] = 10 + kind;
    }
    for (uint32_t i = 0; i < clients; ++i) {
        ClientStatus& entry = area->clients[i];
        entry.threadId = 1000 + i;
        entry.processId = 2000 + i;
        entry.tag = static_cast<uint8_t>(i);
        entry.state = static_cast<uint8_t>(i % 4);
        entry.lastFailure = i % 2 == 0 ? 0 : 1444;
        entry.registeredAtMs = 0x0000018C00000000ull + i;
        entry.posted = 3000 + i;
        entry.failed = i;
        std::memset(entry.exeName, 'a' + static_cast<int>(i % 26), sizeof entry.exeName - 1);
        entry.exeName[sizeof entry.exeName - 1] = '\0';
    }
    area->counts.clientCount = clients;
    return area;
}

TEST(CInterfaceStatus, CountsAndEveryClientThatFitsAreHandedOutFromOneSnapshot)
{
    const std::unique_ptr<BrokerStatusArea> area = StatusWith(STATUS_CLIENTS);
    const struct {
        uint32_t capacity;
        uint32_t filled;
    } cases[] = {{0, 0}, {2, 2}, {PB_MAX_CLIENTS, PB_MAX_CLIENTS}, {PB_MAX_CLIENTS + 5, PB_MAX_CLIENTS}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        pb_status status;
        std::memset(&status, 0xAB, sizeof status);
        std::vector<pb_client_status> clients(c.capacity + 1);
        std::memset(clients.data(), 0xAB, clients.size() * sizeof clients[0]);
        uint32_t count = 0xABABABAB;
        ASSERT_EQ(PB_OK, HandOutStatus(area.get(), 4, status, clients.data(), c.capacity, &count));
        EXPECT_EQ(c.filled, count);
        EXPECT_EQ(PB_MAX_CLIENTS, status.client_count);
        EXPECT_EQ(115200, status.line.baud_rate);
        EXPECT_EQ(1u, status.line.up);
        EXPECT_EQ(0x0000018C00000001ull, status.line.changed_at_ms);
        EXPECT_EQ(0x0000018C00000000ull, status.started_at_ms);
        EXPECT_EQ(0x100000001ull, status.bytes_read);
        EXPECT_EQ(56u, status.bytes_written);
        EXPECT_EQ(12u, status.bursts);
        EXPECT_EQ(10u + PB_REQUEST_SEND, status.requests[PB_REQUEST_SEND]);
        EXPECT_EQ(10u + PB_REQUEST_OTHER, status.requests[PB_REQUEST_OTHER]);
        EXPECT_EQ(0u, status.reserved);
        for (uint32_t i = 0; i < c.filled; ++i) {
            const pb_client_status& client = clients[i];
            ASSERT_EQ(1000 + i, client.thread_id) << i;
            EXPECT_EQ(2000 + i, client.process_id);
            EXPECT_EQ(i, client.tag);
            EXPECT_EQ(i % 4, client.state);
            EXPECT_EQ(i % 2 == 0 ? 0u : 1444u, client.last_failure);
            EXPECT_EQ(0u, client.reserved);
            EXPECT_EQ(0x0000018C00000000ull + i, client.registered_at_ms);
            EXPECT_EQ(3000 + i, client.posted);
            EXPECT_EQ(i, client.failed);
            EXPECT_EQ(std::string(PB_PROGRAM_NAME_SIZE - 1, static_cast<char>('a' + i % 26)), client.program);
        }
        // Nothing beyond the capacity is touched.
        const uint8_t* beyond = reinterpret_cast<const uint8_t*>(&clients[c.capacity]);
        EXPECT_EQ(std::vector<uint8_t>(sizeof clients[0], 0xAB),
                  std::vector<uint8_t>(beyond, beyond + sizeof clients[0]));
    }

    // count may be left out: client_count says as much.
    pb_status status;
    EXPECT_EQ(PB_OK, HandOutStatus(area.get(), 4, status, nullptr, 0, nullptr));
    EXPECT_EQ(PB_MAX_CLIENTS, status.client_count);
}

TEST(CInterfaceStatus, ABrokerWithoutStatusHandsOutZerosAndSaysWhy)
{
    pb_status status;
    std::memset(&status, 0xAB, sizeof status);
    pb_client_status client;
    uint32_t count = 7;
    EXPECT_EQ(PB_NO_STATUS, HandOutStatus(nullptr, 9, status, &client, 1, &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(std::vector<uint8_t>(sizeof status, 0),
              std::vector<uint8_t>(reinterpret_cast<uint8_t*>(&status), reinterpret_cast<uint8_t*>(&status + 1)));
    EXPECT_EQ("pb_status_of: the broker on port 9 publishes no status; start it with line settings or "
              "PB_START_STATUS",
              FailureText());
}

TEST(BurstHandOut, ABurstThatFitsIsHandedOutWhole)
{
    BurstHandOut handOut;
    handOut.Hold(Burst(409598, {1, 2, 3, 4}, 2));
    pb_burst out = NoBurst();
    uint8_t buffer[4] = {};
    EXPECT_EQ(PB_OK, handOut.HandOut(out, buffer, sizeof buffer));
    EXPECT_FALSE(handOut.Holding());
    EXPECT_EQ(1u, out.received);
    EXPECT_EQ(4u, out.size);
    EXPECT_EQ(409598, out.ring_start);
    EXPECT_EQ(6, out.count);
    EXPECT_EQ(2, out.lost);
    EXPECT_EQ(100, out.stream_offset);
    EXPECT_EQ(std::vector<uint8_t>({1, 2, 3, 4}), std::vector<uint8_t>(buffer, buffer + 4));
}

TEST(BurstHandOut, ABurstTooLargeIsKeptUntilABufferTakesIt)
{
    BurstHandOut handOut;
    handOut.Hold(Burst(7, {9, 8, 7}));
    pb_burst out = NoBurst();
    uint8_t buffer[3] = {0, 0, 0};
    struct {
        uint8_t* buffer;
        uint32_t capacity;
    } tooSmall[] = {{buffer, 2}, {nullptr, 0}, {nullptr, 3}};
    for (const auto& c : tooSmall) {
        EXPECT_EQ(PB_BUFFER_TOO_SMALL, handOut.HandOut(out, c.buffer, c.capacity)) << c.capacity;
        EXPECT_TRUE(handOut.Holding());
        EXPECT_EQ(0u, out.received);
        EXPECT_EQ(3u, out.size);
        EXPECT_EQ(7, out.ring_start);
    }
    EXPECT_NE(std::string::npos, FailureText().find("the burst has 3 bytes")) << FailureText();
    EXPECT_EQ(std::vector<uint8_t>({0, 0, 0}), std::vector<uint8_t>(buffer, buffer + 3));

    EXPECT_EQ(PB_OK, handOut.HandOut(out, buffer, 3));
    EXPECT_EQ(1u, out.received);
    EXPECT_EQ(std::vector<uint8_t>({9, 8, 7}), std::vector<uint8_t>(buffer, buffer + 3));
}

TEST(BurstHandOut, ABurstLostWholeNeedsNoBuffer)
{
    BurstHandOut handOut;
    handOut.Hold(Burst(0, {}, 5));
    pb_burst out = NoBurst();
    EXPECT_EQ(PB_OK, handOut.HandOut(out, nullptr, 0));
    EXPECT_EQ(1u, out.received);
    EXPECT_EQ(0u, out.size);
    EXPECT_EQ(5, out.lost);
}

}  // namespace
