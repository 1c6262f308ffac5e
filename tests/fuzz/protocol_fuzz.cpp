// Drives the broker's protocol handler and port poll with arbitrary client
// behaviour, and checks every step against a small model of the client table.
//
// An input is a sequence of steps. Each step begins with one byte that picks
// what happens; the bytes after it give the details, and an input that runs
// out reads as zeros. A header gives the port number and baud rate of the
// replies, whether the broker runs in push mode (where it answers the
// capability request), and which threads of the pool run at first. The steps:
//   - a message from one of six client threads (or from any 32-bit id): one of
//     the broker's kinds or an unknown number, with a tag, count or any
//     32-bit lParam; the poll follows unless the message ends the broker, as
//     in the message loop;
//   - a client thread ending or coming back;
//   - a client storing any value into WritePos;
//   - bytes arriving at the port, polled at once (as after a failed
//     GetMessageA) or left for the next message;
//   - results for the next post attempts: success, an invalid thread id (1444)
//     or another error, which the broker retries;
//   - a client filling the send buffer, setting SendFlag or writing the bytes
//     reserved to the clients;
//   - the port failing: its byte count, a read, a write, reads that come
//     back short, or a write given up at its bound after some bytes;
//   - the last message again, up to 256 times (to fill the table).
//
// After every step: every liveness test, every post attempt and its retries,
// and the table are exactly what the model gives, and so is the log (read
// back every few kilobytes and at the end of the input); the table holds
// 0..255 entries; the port got exactly the bytes of a valid send from a
// registered client and nothing else; SendFlag is 0 after a send request and
// untouched otherwise; the bytes the clients own are untouched; WritePos is
// where the model puts it, inside the ring once the broker has appended; and
// an announced burst is in the ring exactly as it arrived. The sanitizers
// catch any access outside the block, the send buffer or the table.
#include "broker_protocol.h"
#include "client_platform.h"
#include "client_table.h"
#include "fake_client_platform.h"
#include "fake_serial_link.h"
#include "fuzz_reader.h"
#include "message_protocol.h"
#include "port_poll.h"
#include "shared_port_area.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

const uint32_t THREADS[] = {1, 2, 0x3F4, 0x7FFFFFFF, 0x80000001, 0xFFFFFFFF};
const uint32_t THREAD_COUNT = sizeof THREADS / sizeof THREADS[0];

// Bounds that keep one input quick: the fake sleep costs nothing, but every
// failed post is a log line, and every byte that arrives is copied several
// times. One burst longer than the ring still fits.
const int MAX_MESSAGES = 2000;
const int MAX_FAILED_POSTS = 400;
const int MAX_SCRIPTED_POSTS = 2000;
const size_t MAX_ARRIVING = 512 * 1024;
const size_t MAX_WAITING = static_cast<size_t>(RING_SIZE) + 20000;

// Well below what a pipe holds, so that the broker never blocks on its log.
const size_t LOG_STRETCH = 8192;

// The rules' own numbers, kept apart from the code's constants on purpose.
const size_t TABLE_CAPACITY = 255;
const uint32_t POST_ATTEMPTS = 100;
const uint32_t RETRY_DELAY_MS = 10;

typedef std::vector<std::pair<uint32_t, uint8_t> > Table;

[[noreturn]] void Fail(int step, const char* what)
{
    std::fprintf(stderr, "protocol_fuzz: step %d: %s\n", step, what);
    std::abort();
}

// The broker logs with printf, so stdout goes into a pipe that the checks
// drain every few kilobytes of log. A step logs at most a few kilobytes
// (failed posts are capped), so the pipe never fills while the model's log
// stays in step; a broker that logged far more would block, and the run
// would end as a time-out.
class LogCapture {
public:
    LogCapture()
    {
        int ends[2];
        std::fflush(stdout);
        if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0 ||
            fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK) != 0) {
            Fail(0, "cannot send stdout into a pipe");
        }
        close(ends[1]);
        fd_ = ends[0];
    }

    // What was logged since the last call; valid until the next.
    const std::string& Take()
    {
        std::fflush(stdout);
        text_.clear();
        for (;;) {
            const ssize_t got = read(fd_, buffer_, sizeof buffer_);
            if (got > 0) {
                text_.append(buffer_, static_cast<size_t>(got));
            } else if (got < 0 && errno == EINTR) {
                continue;
            } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return text_;
            } else {
                Fail(0, "cannot read the captured log");
            }
        }
    }

private:
    int fd_ = -1;
    char buffer_[1 << 16];
    std::string text_;
};

// The model's log is built by appending, without temporary strings: it is
// built for every step of every input.
void AppendDecimal(std::string& log, int64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    log += text;
}

void AppendHex(std::string& log, uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    log += text;
}

void AppendRequestLine(std::string& log, const char* name, const BrokerMessage& msg)
{
    log += name;
    log += ": CLIENT=";
    AppendHex(log, msg.wParam);
    log += ',';
    AppendHex(log, msg.lParam);
    log += '\n';
}

void AppendPortErrorLine(std::string& log, const char* operation, const PortError& error)
{
    log += "Port Error=";
    AppendDecimal(log, error.code);
    log += " in ";
    log += operation;
    log += ", Message:";
    log += error.text;
    if (error.text.empty() || error.text[error.text.size() - 1] != '\n') {
        log += '\n';
    }
}

// What one step must do, as the rules give it. The log runs on over several
// steps: reading it back costs system calls, so it is compared in stretches.
struct Expected {
    std::string log;
    std::vector<uint32_t> livenessTests;
    std::vector<PostedMessage> attempts;
    size_t sleeps = 0;
    std::vector<std::vector<uint8_t> > writes;
    std::vector<int32_t> readRequests;

    // Keeps the capacity: a step must cost little more than the code it runs.
    void Clear()
    {
        livenessTests.clear();
        attempts.clear();
        sleeps = 0;
        writes.clear();
        readRequests.clear();
    }
};

// The client table and the posting rules, written from the rules alone: a
// list of (thread, tag) in order, the threads that run, and the outcome that
// the test scripted for each post attempt.
class Model {
public:
    Table table;
    std::set<uint32_t> alive;
    std::deque<uint32_t> postResults;
    Expected expected;

    bool Alive(uint32_t thread)
    {
        expected.livenessTests.push_back(thread);
        return alive.count(thread) != 0;
    }

    bool Post(uint32_t thread, uint32_t message, uint32_t wParam, uint32_t lParam)
    {
        for (uint32_t attempt = 0; attempt < POST_ATTEMPTS; ++attempt) {
            expected.attempts.push_back(PostedMessage{thread, message, wParam, lParam});
            uint32_t result = 0;
            if (!postResults.empty()) {
                result = postResults.front();
                postResults.pop_front();
            }
            if (result == 0) {
                return true;
            }
            if (result == ERROR_CODE_INVALID_THREAD_ID) {
                return false;
            }
            expected.log += "PostThreadMessage Error=";
            AppendDecimal(expected.log, static_cast<int32_t>(result));
            ++expected.sleeps;
        }
        return false;
    }

    // The first entry that holds the tag or belongs to the thread decides.
    bool Register(uint32_t thread, uint32_t value)
    {
        const uint8_t tag = static_cast<uint8_t>(value);
        Table::iterator deciding = std::find_if(
            table.begin(), table.end(), [&](const std::pair<uint32_t, uint8_t>& entry) {
                return entry.second == tag || entry.first == thread;
            });
        if (deciding != table.end()) {
            if (deciding->second != tag) {
                deciding->second = tag;
                return true;
            }
            if (deciding->first == thread) {
                return true;
            }
            if (Alive(deciding->first)) {
                return false;
            }
        }
        if (table.size() >= TABLE_CAPACITY) {
            return false;
        }
        table.push_back(std::make_pair(thread, tag));
        return true;
    }

    bool LiveTagHeld(uint32_t value)
    {
        if (value > 0xFF) {
            return false;
        }
        for (size_t i = 0; i < table.size();) {
            if (table[i].second != value) {
                ++i;
            } else if (Alive(table[i].first)) {
                return true;
            } else {
                table.erase(table.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        return false;
    }

    bool Registered(uint32_t thread) const
    {
        for (const auto& entry : table) {
            if (entry.first == thread) {
                return true;
            }
        }
        return false;
    }

    void Unregister(uint32_t thread)
    {
        for (size_t i = 0; i < table.size(); ++i) {
            if (table[i].first == thread) {
                table.erase(table.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
    }
};

bool SameTable(const Table& model)
{
    if (g_clientTable.Count != static_cast<int32_t>(model.size())) {
        return false;
    }
    for (size_t i = 0; i < model.size(); ++i) {
        if (g_clientTable.Entries[i].ThreadId != model[i].first ||
            g_clientTable.Entries[i].Tag != model[i].second) {
            return false;
        }
    }
    return true;
}

// The bytes each client owns, as the clients last wrote them.
struct ClientBytes {
    uint8_t reserved[24];
    int32_t sendFlag;
    uint8_t sendBuffer[SEND_BUFFER_SIZE];
};

class Run {
public:
    Run(const uint8_t* data, size_t size, LogCapture& log, std::vector<uint8_t>& modelRing)
        : in_(data, size), log_(log), ring_(modelRing)
    {
        std::memset(&clientBytes_, 0, sizeof clientBytes_);
        std::memcpy(g_sharedArea->Reserved, clientBytes_.reserved, sizeof clientBytes_.reserved);
        g_sharedArea->SendFlag = 0;
        std::memset(g_sharedArea->SendBuffer, 0, sizeof g_sharedArea->SendBuffer);
        g_sharedArea->WritePos = 0;
        log_.Take();
    }

    void All()
    {
        const uint8_t settingsMode = in_.Byte();
        settings_.portNumber = static_cast<int8_t>(in_.Byte());
        settings_.push = (settingsMode & 2) != 0;
        const uint8_t running = in_.Byte();  // one bit per thread of the pool
        for (uint32_t i = 0; i < THREAD_COUNT; ++i) {
            if ((running >> i & 1) != 0) {
                model_.alive.insert(THREADS[i]);
            }
        }
        platform_.alive = model_.alive;
        settings_.baudRate = (settingsMode & 1) != 0 ? static_cast<int32_t>(in_.U32()) : 115200;
        while (!in_.Empty() && messages_ < MAX_MESSAGES) {
            Step();
        }
        CheckLog();
        // Ring bytes outside the announced bursts are checked here, once.
        if (std::memcmp(g_sharedArea->RingData, ring_.data(), ring_.size()) != 0) {
            Fail(step_, "the ring differs from the bytes that arrived");
        }
    }

private:
    void Step()
    {
        const uint8_t op = in_.Byte();
        switch (op % 16) {
        case 7:
        case 8:
            FlipLiveness();
            break;
        case 9:
            StoreWritePos();
            break;
        case 10:
            Arrive();
            break;
        case 11:
            ScriptPosts();
            break;
        case 12:
            WriteClientBytes();
            break;
        case 13:
            PortTrouble();
            break;
        case 14:
            Repeat();
            break;
        default:
            last_ = DecodeMessage();
            haveLast_ = true;
            Message(last_);
            break;
        }
    }

    uint32_t Sender()
    {
        const uint8_t b = in_.Byte();
        return b < 240 ? THREADS[b % THREAD_COUNT] : in_.U32();
    }

    uint32_t TagValue()
    {
        const uint8_t b = in_.Byte();
        if (b < 192) {
            return b % 8u;
        }
        if (b < 224) {
            return b % 8u + 0x100u * (1u + (b >> 3) % 4u);  // a tag with high bits set
        }
        return in_.U32();
    }

    uint32_t SendCount()
    {
        static const uint32_t EDGES[] = {0,          1,          2047,      2048,
                                         2049,       0xFFFFFFFF, 0x80000000, 0x7FFFFFFF};
        const uint8_t b = in_.Byte();
        if (b < 128) {
            return b;
        }
        if (b < 192) {
            return in_.U16() % 2049u;
        }
        if (b < 224) {
            return EDGES[b % 8];
        }
        return in_.U32();
    }

    BrokerMessage DecodeMessage()
    {
        static const uint32_t UNKNOWN[] = {0,     0x400,  0x463,  0x46A,
                                           0x500, 0xC0BF, 0xC0C1, 0xFFFFFFFF};
        BrokerMessage msg = {0, 0, 0};
        const uint8_t kind = in_.Byte();
        msg.wParam = Sender();
        switch (kind % 10) {
        case 0:
            msg.message = WM_BROKER_QUERY;
            msg.lParam = TagValue();
            break;
        case 1:
        case 2:
            msg.message = WM_BROKER_REGISTER;
            msg.lParam = TagValue();
            break;
        case 3:
            msg.message = WM_BROKER_UNREGISTER;
            msg.lParam = in_.Byte();
            break;
        case 4:
        case 5:
            msg.message = WM_BROKER_SEND;
            msg.lParam = SendCount();
            break;
        case 6:
            msg.message = WM_BROKER_DATA;
            msg.lParam = in_.U32();
            break;
        case 7:
            msg.message = WM_BROKER_QUIT;
            msg.lParam = in_.Byte();
            break;
        case 8:
            msg.message = WM_BROKER_TICK;
            msg.lParam = in_.Byte();
            break;
        default: {
            const uint8_t b = in_.Byte();
            msg.message = b < 128 ? UNKNOWN[b % 8] : in_.U32();
            msg.lParam = in_.U32();
            break;
        }
        }
        return msg;
    }

    void FlipLiveness()
    {
        Begin();
        const uint32_t thread = THREADS[in_.Byte() % THREAD_COUNT];
        if (model_.alive.erase(thread) == 0) {
            model_.alive.insert(thread);
        }
        platform_.alive = model_.alive;
        Check();
    }

    void StoreWritePos()
    {
        static const int32_t EDGES[] = {-1, RING_SIZE, INT32_MIN, INT32_MAX, RING_SIZE + 1, 0};
        Begin();
        int32_t value = 0;
        switch (in_.Byte() % 4) {
        case 0:
            value = static_cast<int32_t>(in_.U32() % static_cast<uint32_t>(RING_SIZE));
            break;
        case 1:
            value = RING_SIZE - 1 - static_cast<int32_t>(in_.Byte());
            break;
        case 2:
            value = static_cast<int32_t>(in_.U32());
            break;
        default:
            value = EDGES[in_.Byte() % 6];
            break;
        }
        g_sharedArea->WritePos = value;
        writePos_ = value;
        appended_ = false;
        Check();
    }

    void Arrive()
    {
        Begin();
        const uint8_t mode = in_.Byte();
        size_t length = 0;
        bool fromInput = false;
        switch ((mode >> 1) % 4) {
        case 0:
            length = static_cast<size_t>(in_.Byte()) + 1;
            fromInput = true;
            break;
        case 1:
            length = in_.U16() % 4096 + 1;
            break;
        case 2: {  // around one and two read pieces
            const size_t pieces = 1 + in_.Byte() % 2u;
            length = static_cast<size_t>(READ_CHUNK) * pieces - 1 + in_.Byte() % 3u;
            break;
        }
        default: {
            // Mostly a burst of a few pieces, rarely one longer than the ring.
            const uint32_t b = in_.U16();
            length = b == 0xFFFF ? static_cast<size_t>(RING_SIZE) - 5 + in_.U16() % 20000
                                 : 20000 + (b & 0xFF) * 40;
            break;
        }
        }
        length = std::min(length, MAX_ARRIVING - arrived_);
        length = std::min(length, MAX_WAITING - std::min(MAX_WAITING, port_.incoming.size()));
        if (fromInput) {
            for (size_t i = 0; i < length; ++i) {
                port_.incoming.push_back(in_.Byte());
            }
        } else {
            // A pattern that differs from one piece to the next, so that a
            // piece stored in the wrong place shows.
            static const std::vector<uint8_t> pattern = [] {
                std::vector<uint8_t> bytes(MAX_ARRIVING);
                for (size_t n = 0; n < bytes.size(); ++n) {
                    bytes[n] = static_cast<uint8_t>(n ^ (n >> 8) ^ (n >> 16));
                }
                return bytes;
            }();
            const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(arrived_);
            port_.incoming.insert(port_.incoming.end(), pattern.begin() + from,
                                  pattern.begin() + from + static_cast<std::ptrdiff_t>(length));
        }
        arrived_ += length;
        if ((mode & 1) != 0) {
            ExpectPoll();
            PollPort(port_);
            AfterPoll();
        }
        Check();
    }

    void ScriptPosts()
    {
        static const uint32_t RESULTS[] = {0, ERROR_CODE_INVALID_THREAD_ID, 1816, 5};
        Begin();
        const uint8_t b = in_.Byte();
        const uint32_t result = b % 5 < 4 ? RESULTS[b % 5] : in_.U32();
        int count = 1 + in_.Byte() % 128;
        count = std::min(count, MAX_SCRIPTED_POSTS - scriptedPosts_);
        if (result != 0 && result != ERROR_CODE_INVALID_THREAD_ID) {
            count = std::min(count, MAX_FAILED_POSTS - failedPosts_);
            failedPosts_ += count;
        }
        scriptedPosts_ += count;
        for (int i = 0; i < count; ++i) {
            platform_.postResults.push_back(result == 0 ? POSTED : Refused(result));
            model_.postResults.push_back(result);
        }
        Check();
    }

    void WriteClientBytes()
    {
        Begin();
        const uint8_t b = in_.Byte();
        switch (b % 3) {
        case 0: {
            const size_t length = in_.U16() % (static_cast<uint32_t>(SEND_BUFFER_SIZE) + 1);
            const uint8_t seed = in_.Byte();
            for (size_t i = 0; i < length; ++i) {
                clientBytes_.sendBuffer[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
            }
            clientBytes_.sendFlag = 1;
            break;
        }
        case 1:
            clientBytes_.sendFlag = static_cast<int32_t>(in_.U32());
            break;
        default:
            for (size_t i = 0; i < sizeof clientBytes_.reserved; ++i) {
                clientBytes_.reserved[i] = in_.Byte();
            }
            break;
        }
        std::memcpy(g_sharedArea->Reserved, clientBytes_.reserved, sizeof clientBytes_.reserved);
        g_sharedArea->SendFlag = clientBytes_.sendFlag;
        std::memcpy(g_sharedArea->SendBuffer, clientBytes_.sendBuffer,
                    sizeof clientBytes_.sendBuffer);
        Check();
    }

    void PortTrouble()
    {
        static const PortError FAILURES[] = {
            {21, "The device is not ready.\r\n"},
            {31, "A device attached to the system is not functioning.\r\n"},
            {1167, "no line end"},
            {0xFFFFFFFF, ""}};
        Begin();
        switch (in_.Byte() % 7) {
        case 0:
            port_.failBytesWaiting = !port_.failBytesWaiting;
            break;
        case 1:
            port_.failWrite = !port_.failWrite;
            break;
        case 2:
            port_.failReadAfter = static_cast<int>(port_.readRequests.size());
            break;
        case 3:
            port_.readLimits.push_back(in_.Byte() % 4 == 0 ? 0 : static_cast<int32_t>(in_.U16()));
            break;
        case 4:
            port_.failure = FAILURES[in_.Byte() % 4];
            break;
        case 5:
            port_.failBytesWaiting = false;
            port_.failWrite = false;
            port_.failReadAfter = -1;
            port_.readLimits.clear();
            port_.writeTimeouts.clear();
            break;
        default:
            port_.writeTimeouts.push_back(
                in_.Byte() % 4 == 0 ? 0 : static_cast<int32_t>(in_.U16() % 2049u));
            break;
        }
        Check();
    }

    void Repeat()
    {
        const int times = in_.Byte() + 1;
        for (int i = 0; i < times && haveLast_ && messages_ < MAX_MESSAGES; ++i) {
            Message(last_);
        }
    }

    // One message through the handler, then the poll unless the broker ends.
    void Message(const BrokerMessage& msg)
    {
        Begin();
        ++messages_;
        const MessageOutcome expected = ExpectMessage(msg);
        if (expected != MessageOutcome::End) {
            ExpectPoll();
        }
        const MessageOutcome outcome = HandleMessage(msg, settings_, port_);
        if (outcome != expected) {
            Fail(step_, "the handler's outcome differs from the model's");
        }
        if (outcome != MessageOutcome::End) {
            PollPort(port_);
            AfterPoll();
        }
        Check();
    }

    MessageOutcome ExpectMessage(const BrokerMessage& msg)
    {
        Expected& e = model_.expected;
        const uint32_t port = static_cast<uint32_t>(settings_.portNumber);
        const uint32_t baud = static_cast<uint32_t>(settings_.baudRate);
        switch (msg.message) {
        case WM_BROKER_QUERY: {
            AppendRequestLine(e.log, "QUERY", msg);
            const bool held = model_.LiveTagHeld(msg.lParam);
            model_.Post(msg.wParam, msg.message, held ? (port | 0x10000u) : port, baud);
            return MessageOutcome::Serve;
        }
        case WM_BROKER_REGISTER:
            AppendRequestLine(e.log, "Register", msg);
            if (model_.Register(msg.wParam, msg.lParam)) {
                model_.Post(msg.wParam, msg.message, port, baud);
            } else {
                model_.Post(msg.wParam, msg.message, 0, 0);
            }
            return MessageOutcome::Serve;
        case WM_BROKER_UNREGISTER:
            AppendRequestLine(e.log, "UnRegister", msg);
            model_.Unregister(msg.wParam);
            model_.Post(msg.wParam, msg.message, port, baud);
            if (model_.table.empty()) {
                e.log += "NO CLIENT!\n";
                return MessageOutcome::End;
            }
            return MessageOutcome::Serve;
        case WM_BROKER_SEND: {
            AppendRequestLine(e.log, "Send", msg);
            if (model_.Registered(msg.wParam)) {
                const int32_t count = static_cast<int32_t>(msg.lParam);
                const bool valid = count >= 0 && count <= SEND_BUFFER_SIZE;
                if (valid && !port_.failWrite) {
                    // A write given up at its bound went out up to there.
                    int32_t written = count;
                    if (!port_.writeTimeouts.empty() && port_.writeTimeouts.front() >= 0) {
                        written = std::min(count, port_.writeTimeouts.front());
                        e.log += "Write timed out: ";
                        AppendDecimal(e.log, written);
                        e.log += " of ";
                        AppendDecimal(e.log, count);
                        e.log += " Bytes\n";
                    }
                    e.writes.push_back(std::vector<uint8_t>(
                        clientBytes_.sendBuffer, clientBytes_.sendBuffer + written));
                    const uint32_t claimed = static_cast<uint32_t>(written);
                    model_.Post(msg.wParam, msg.message, claimed, claimed);
                } else {
                    if (valid) {
                        AppendPortErrorLine(e.log, "WriteBytes", port_.failure);
                    }
                    model_.Post(msg.wParam, msg.message, 0, 0);
                }
            }
            clientBytes_.sendFlag = 0;
            return MessageOutcome::Serve;
        }
        case WM_BROKER_DATA:
            return MessageOutcome::Serve;
        case WM_BROKER_QUIT:
            AppendRequestLine(e.log, "Quit", msg);
            return MessageOutcome::End;
        case WM_BROKER_TICK:
            e.log += "_\n";
            return MessageOutcome::Serve;
        case WM_BROKER_CAPABILITIES:
            if (!settings_.push) {
                return ExpectUnknown(msg);
            }
            AppendRequestLine(e.log, "Capabilities", msg);
            model_.Post(msg.wParam, msg.message, 0x1, 0);
            return MessageOutcome::Serve;
        default:
            return ExpectUnknown(msg);
        }
    }

    MessageOutcome ExpectUnknown(const BrokerMessage& msg)
    {
        Expected& e = model_.expected;
        e.log += "Message=";
        AppendDecimal(e.log, static_cast<int32_t>(msg.message));
        e.log += ", wParam=";
        AppendDecimal(e.log, static_cast<int32_t>(msg.wParam));
        e.log += ", lParam=";
        AppendDecimal(e.log, static_cast<int32_t>(msg.lParam));
        e.log += '\n';
        return MessageOutcome::Dispatch;
    }

    // What the poll must do with the port as it now stands: read everything
    // waiting in pieces of at most READ_CHUNK until the port fails or a read
    // brings nothing, then log and announce what it read.
    void ExpectPoll()
    {
        Expected& e = model_.expected;
        burstStart_ = -1;
        if (port_.failBytesWaiting) {
            AppendPortErrorLine(e.log, "ClearErrors", port_.failure);
            return;
        }
        const size_t waitingAtStart = port_.incoming.size();
        size_t waiting = waitingAtStart;
        size_t limit = 0;  // the next of the port's scripted read limits
        int readIndex = static_cast<int>(port_.readRequests.size());
        while (waiting > 0) {
            const int32_t wanted =
                static_cast<int32_t>(std::min(waiting, static_cast<size_t>(READ_CHUNK)));
            e.readRequests.push_back(wanted);
            if (readIndex++ == port_.failReadAfter) {
                AppendPortErrorLine(e.log, "ReadBytes", port_.failure);
                break;
            }
            int32_t got = wanted;
            if (limit < port_.readLimits.size()) {
                got = std::min(got, port_.readLimits[limit++]);
            }
            if (got <= 0) {
                break;
            }
            waiting -= static_cast<size_t>(got);
        }
        const size_t total = waitingAtStart - waiting;
        if (total == 0) {
            return;
        }
        const int32_t start = writePos_ >= 0 && writePos_ < RING_SIZE ? writePos_ : 0;
        const int32_t next = static_cast<int32_t>((static_cast<size_t>(start) + total) %
                                                  static_cast<size_t>(RING_SIZE));
        e.log += "Read: ";
        AppendDecimal(e.log, static_cast<int64_t>(total));
        e.log += " Bytes(at ";
        AppendDecimal(e.log, next);
        e.log += ")\n";
        for (const auto& entry : model_.table) {
            model_.Post(entry.first, WM_BROKER_DATA, static_cast<uint32_t>(start),
                        static_cast<uint32_t>(total));
        }
        burstStart_ = start;
        burst_.assign(port_.incoming.begin(),
                      port_.incoming.begin() + static_cast<std::ptrdiff_t>(total));
        writePos_ = next;
        appended_ = true;
    }

    // The announced burst must be in the ring as it arrived (only its last
    // RING_SIZE bytes, when it was longer than the ring).
    void AfterPoll()
    {
        if (burstStart_ < 0) {
            return;
        }
        const size_t ringSize = static_cast<size_t>(RING_SIZE);
        const size_t total = burst_.size();
        const size_t first = total > ringSize ? total - ringSize : 0;
        const size_t at = (static_cast<size_t>(burstStart_) + first) % ringSize;
        const size_t beforeWrap = std::min(total - first, ringSize - at);
        const uint8_t* arrived = burst_.data() + first;
        if (std::memcmp(g_sharedArea->RingData + at, arrived, beforeWrap) != 0 ||
            std::memcmp(g_sharedArea->RingData, arrived + beforeWrap,
                        total - first - beforeWrap) != 0) {
            Fail(step_, "an announced byte is not in the ring as it arrived");
        }
        std::memcpy(ring_.data() + at, arrived, beforeWrap);
        std::memcpy(ring_.data(), arrived + beforeWrap, total - first - beforeWrap);
    }

    void Begin()
    {
        ++step_;
        model_.expected.Clear();
        platform_.livenessTests.clear();
        platform_.attempts.clear();
        platform_.posted.clear();
        platform_.sleeps.clear();
        port_.writes.clear();
        readsBefore_ = port_.readRequests.size();
        burstStart_ = -1;
    }

    void CheckLog()
    {
        const std::string& log = log_.Take();
        if (log != model_.expected.log) {
            std::fprintf(stderr, "logged since step %d:\n%s\nexpected:\n%s\n", logFrom_,
                         log.c_str(), model_.expected.log.c_str());
            Fail(step_, "the log differs from the model's");
        }
        model_.expected.log.clear();
        logFrom_ = step_ + 1;
    }

    void Check()
    {
        const Expected& e = model_.expected;
        if (e.log.size() >= LOG_STRETCH) {
            CheckLog();
        }
        if (platform_.livenessTests != e.livenessTests) {
            Fail(step_, "the liveness tests differ from the model's");
        }
        if (platform_.attempts != e.attempts) {
            Fail(step_, "the post attempts differ from the model's");
        }
        if (platform_.sleeps.size() != e.sleeps ||
            std::count(platform_.sleeps.begin(), platform_.sleeps.end(), RETRY_DELAY_MS) !=
                static_cast<std::ptrdiff_t>(e.sleeps)) {
            Fail(step_, "the retry sleeps differ from the model's");
        }
        if (g_clientTable.Count < 0 || g_clientTable.Count > static_cast<int32_t>(TABLE_CAPACITY)) {
            Fail(step_, "the table count is outside 0..255");
        }
        if (!SameTable(model_.table)) {
            Fail(step_, "the table differs from the model's");
        }
        if (port_.writes != e.writes) {
            Fail(step_, "the port got other bytes than a valid send of a registered client");
        }
        if (port_.readRequests.size() - readsBefore_ != e.readRequests.size() ||
            !std::equal(e.readRequests.begin(), e.readRequests.end(),
                        port_.readRequests.begin() + static_cast<std::ptrdiff_t>(readsBefore_))) {
            Fail(step_, "the reads differ from the model's");
        }
        if (g_sharedArea->SendFlag != clientBytes_.sendFlag) {
            Fail(step_, "SendFlag is not 0 after a send request, or changed without one");
        }
        if (std::memcmp(g_sharedArea->SendBuffer, clientBytes_.sendBuffer,
                        sizeof clientBytes_.sendBuffer) != 0 ||
            std::memcmp(g_sharedArea->Reserved, clientBytes_.reserved,
                        sizeof clientBytes_.reserved) != 0) {
            Fail(step_, "the broker changed bytes that belong to the clients");
        }
        if (g_sharedArea->WritePos != writePos_) {
            Fail(step_, "WritePos differs from the model's");
        }
        if (appended_ && (writePos_ < 0 || writePos_ >= RING_SIZE)) {
            Fail(step_, "WritePos is outside the ring after an append");
        }
    }

    Reader in_;
    LogCapture& log_;
    std::vector<uint8_t>& ring_;  // the ring as it must be
    FakeClientPlatform platform_;
    FakeSerialLink port_;
    Model model_;
    BrokerSettings settings_ = {0, 0};
    ClientBytes clientBytes_;
    int32_t writePos_ = 0;
    bool appended_ = false;
    BrokerMessage last_ = {0, 0, 0};
    bool haveLast_ = false;
    int step_ = 0;
    int logFrom_ = 1;
    int messages_ = 0;
    int failedPosts_ = 0;
    int scriptedPosts_ = 0;
    size_t arrived_ = 0;
    size_t readsBefore_ = 0;
    int32_t burstStart_ = -1;
    std::vector<uint8_t> burst_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static LogCapture log;
    // One block for the whole process; its ring carries over from input to
    // input, and so does the model's copy, which each input leaves equal.
    static std::unique_ptr<SharedPortArea> area(new SharedPortArea());
    static std::vector<uint8_t> ring(static_cast<size_t>(RING_SIZE));
    g_sharedArea = area.get();
    Run(data, size, log, ring).All();
    g_sharedArea = nullptr;
    return 0;
}
