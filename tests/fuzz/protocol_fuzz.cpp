// Drives the broker's protocol handler and port poll with arbitrary client
// behaviour, and checks every step against a model of the broker written from
// the rules alone (protocol/broker_model.h, made of one model per part).
//
// An input is a sequence of steps. Each step begins with one byte that picks
// what happens; the bytes after it give the details, and an input that runs
// out reads as zeros. A header gives the port number and baud rate of the
// replies, whether the broker runs in push mode (where it answers the
// capability request and tries a client that stopped taking notifications
// once a burst), and which threads of the pool run at first (the others have
// ended). The steps:
//   - a message from one of six client threads (or from any 32-bit id): one of
//     the broker's kinds or an unknown number, with a tag, count or any
//     32-bit lParam; the poll follows unless the message ends the broker, as
//     in the message loop;
//   - a client thread ending or coming back;
//   - a thread that a look for its end may not open (access denied), or may
//     again;
//   - a client storing any value into WritePos;
//   - bytes arriving at the port, polled at once (as after a failed
//     GetMessageA) or left for the next message;
//   - results for the next post attempts: success, an invalid thread id (1444)
//     or another error, which the broker retries unless a look finds the
//     thread ended;
//   - a client filling the send buffer, setting SendFlag or writing the bytes
//     reserved to the clients;
//   - the port failing: its byte count, a read, a write, reads that come
//     back short, or a write given up at its bound after some bytes;
//   - the last message again, up to 256 times (to fill the table).
//
// After every step: every liveness test, every look for an ended thread,
// every post attempt and its retries,
// and the table are exactly what the model gives, and so is the log (read
// back every few kilobytes and at the end of the input); the table holds
// 0..255 entries; the port got exactly the bytes of a valid send from a
// registered client and nothing else; SendFlag is 0 after a send request and
// untouched otherwise; the bytes the clients own are untouched; WritePos is
// where the model puts it, inside the ring once the broker has appended; and
// an announced burst is in the ring exactly as it arrived. The sanitizers
// catch any access outside the block, the send buffer or the table.
#include "broker_model.h"
#include "client_table.h"
#include "fuzz_failure.h"
#include "fuzz_reader.h"
#include "input_decoder.h"
#include "log_capture.h"
#include "message_protocol.h"
#include "port_poll.h"
#include "shared_port_area.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Bounds that keep one input quick: the fake sleep costs nothing, but every
// failed post is a log line. The port's model bounds the bytes that arrive.
const int MAX_MESSAGES = 2000;
const int MAX_FAILED_POSTS = 400;
const int MAX_SCRIPTED_POSTS = 2000;

// Well below what a pipe holds, so that the broker never blocks on its log.
const size_t LOG_STRETCH = 8192;

class Run {
public:
    Run(const uint8_t* data, size_t size, LogCapture& log, std::vector<uint8_t>& modelRing)
        : m_in(data, size), m_log(log), m_model(modelRing)
    {
        m_log.Take();
    }

    void All()
    {
        BrokerSettings& settings = m_model.settings;
        const uint8_t settingsMode = m_in.Byte();
        settings.portNumber = static_cast<int8_t>(m_in.Byte());
        settings.push = (settingsMode & 2) != 0;
        SetStuckClients(settings.push ? StuckClients::TryOncePerBurst : StuckClients::RetryEveryBurst);
        m_model.table.SetPushRules(settings.push);
        const uint8_t running = m_in.Byte();  // one bit per thread of the pool
        for (uint32_t i = 0; i < CLIENT_THREAD_COUNT; ++i) {
            m_model.table.AddThread(CLIENT_THREADS[i], (running >> i & 1) != 0);
        }
        settings.baudRate = (settingsMode & 1) != 0 ? static_cast<int32_t>(m_in.U32()) : 115200;
        while (!m_in.Empty() && m_messages < MAX_MESSAGES) {
            Step();
        }
        CheckLog();
        m_model.ring.CheckAll(m_step);
    }

private:
    // A message to the broker, the last one again, or a change around it (a
    // client or the port doing something), each checked alike.
    void Step()
    {
        const uint8_t op = m_in.Byte() % 16;
        if (op == 14) {
            Repeat();
        } else if (op >= 7 && op <= 13) {
            Begin();
            Change(op);
            Check();
        } else {
            m_last = DecodeMessage(m_in);
            m_haveLast = true;
            Message(m_last);
        }
    }

    void Change(uint8_t op)
    {
        switch (op) {
        case 7:
            m_model.table.ToggleRunning(DecodeThread(m_in));
            break;
        case 8:
            m_model.table.ToggleLookRefused(DecodeThread(m_in));
            break;
        case 9:
            m_model.ring.StoreWritePos(DecodeWritePos(m_in));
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
        default:
            PortTrouble();
            break;
        }
    }

    void Arrive()
    {
        const Arrival arrival = DecodeArrival(m_in);
        const size_t length = std::min(arrival.length, m_model.port.Room());
        if (arrival.fromInput) {
            m_model.port.Arrive(m_in.Take(length));
        } else {
            m_model.port.ArrivePattern(length);
        }
        if (arrival.poll) {
            Poll();
        }
    }

    void ScriptPosts()
    {
        const PostScript script = DecodePostScript(m_in);
        int count = std::min(script.count, MAX_SCRIPTED_POSTS - m_scriptedPosts);
        if (script.result != 0 && script.result != ERROR_CODE_INVALID_THREAD_ID) {
            count = std::min(count, MAX_FAILED_POSTS - m_failedPosts);
            m_failedPosts += count;
        }
        m_scriptedPosts += count;
        m_model.table.ScriptPosts(script.result, count);
    }

    void WriteClientBytes()
    {
        SendPathModel& sendPath = m_model.sendPath;
        switch (m_in.Byte() % 3) {
        case 0: {
            const size_t length = m_in.U16() % (static_cast<uint32_t>(SEND_BUFFER_SIZE) + 1);
            sendPath.FillSendBuffer(length, m_in.Byte());
            break;
        }
        case 1:
            sendPath.StoreSendFlag(static_cast<int32_t>(m_in.U32()));
            break;
        default:
            sendPath.WriteReserved(m_in.Take(SendPathModel::RESERVED_SIZE));
            break;
        }
    }

    void PortTrouble()
    {
        PortModel& port = m_model.port;
        switch (m_in.Byte() % 7) {
        case 0:
            port.ToggleCountFailure();
            break;
        case 1:
            port.ToggleWriteFailure();
            break;
        case 2:
            port.FailNextRead();
            break;
        case 3:
            port.LimitRead(m_in.Byte() % 4 == 0 ? 0 : static_cast<int32_t>(m_in.U16()));
            break;
        case 4:
            port.SetFailure(m_in.Byte());
            break;
        case 5:
            port.Heal();
            break;
        default:
            port.TimeOutWrite(m_in.Byte() % 4 == 0 ? 0 : static_cast<int32_t>(m_in.U16() % 2049u));
            break;
        }
    }

    void Repeat()
    {
        const int times = m_in.Byte() + 1;
        for (int i = 0; i < times && m_haveLast && m_messages < MAX_MESSAGES; ++i) {
            Message(m_last);
        }
    }

    // One message through the handler, then the poll unless the broker ends,
    // as in the message loop.
    void Message(const BrokerMessage& msg)
    {
        Begin();
        ++m_messages;
        const MessageOutcome expected = m_model.ExpectMessage(msg);
        const MessageOutcome outcome = HandleMessage(msg, m_model.settings, m_model.port.Link());
        if (outcome != expected) {
            Fail(m_step, "the handler's outcome differs from the model's");
        }
        if (outcome != MessageOutcome::End) {
            Poll();
        }
        Check();
    }

    void Poll()
    {
        m_model.ExpectPoll();
        PollPort(m_model.port.Link());
        m_model.ring.CheckBurst(m_step);
    }

    void Begin()
    {
        ++m_step;
        m_model.Begin();
    }

    void CheckLog()
    {
        std::string& expected = m_model.expected.log;
        const std::string& log = m_log.Take();
        if (log != expected) {
            std::fprintf(stderr, "logged since step %d:\n%s\nexpected:\n%s\n", m_logFrom,
                         log.c_str(), expected.c_str());
            Fail(m_step, "the log differs from the model's");
        }
        expected.clear();
        m_logFrom = m_step + 1;
    }

    void Check()
    {
        if (m_model.expected.log.size() >= LOG_STRETCH) {
            CheckLog();
        }
        m_model.Check(m_step);
    }

    Reader m_in;
    LogCapture& m_log;
    BrokerModel m_model;
    BrokerMessage m_last = {0, 0, 0};
    bool m_haveLast = false;
    int m_step = 0;
    int m_logFrom = 1;
    int m_messages = 0;
    int m_failedPosts = 0;
    int m_scriptedPosts = 0;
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
