// Push mode's decisions, turn by turn, through a scripted port and a scripted
// system: for each sequence of events (bytes arriving, messages, a line
// error, a line that goes and comes back, a stuck client) the calls made on
// the port, the watch and the system and the lines logged, in one order.
#include "broker_fixture.h"
#include "client_table.h"
#include "fake_push_port.h"
#include "push_mode.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const uint32_t FIRST = 0x100, SECOND = 0x200;
const uint32_t START_MS = 5000;

// What push mode did, in order: every call it made ("arm", "count", "wait
// port", "post 100 DATA 0,3", ...) and every line it logged ("> Read: ..."),
// a line counted as logged once it is whole. A run of one entry is written
// once, with its count ("post 200 DATA 0,2 x100").
class Transcript {
public:
    void Start()
    {
        ::testing::internal::CaptureStdout();
        m_capturing = true;
    }

    void Add(const std::string& entry)
    {
        TakeLog();
        Push(entry);
    }

    std::vector<std::string> Finish()
    {
        TakeLog();
        ::testing::internal::GetCapturedStdout();
        m_capturing = false;
        if (!m_pending.empty()) {
            Push("> " + m_pending + " (unended)");
        }
        std::vector<std::string> entries;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            entries.push_back(m_entries[i] + (m_counts[i] > 1 ? " x" + std::to_string(m_counts[i]) : ""));
        }
        return entries;
    }

private:
    void TakeLog()
    {
        if (!m_capturing) {
            return;
        }
        m_pending += ::testing::internal::GetCapturedStdout();
        ::testing::internal::CaptureStdout();
        for (size_t end = m_pending.find('\n'); end != std::string::npos; end = m_pending.find('\n')) {
            Push("> " + m_pending.substr(0, end));
            m_pending.erase(0, end + 1);
        }
    }

    void Push(const std::string& entry)
    {
        if (!m_entries.empty() && m_entries.back() == entry) {
            ++m_counts.back();
            return;
        }
        m_entries.push_back(entry);
        m_counts.push_back(1);
    }

    bool m_capturing = false;
    std::string m_pending;
    std::vector<std::string> m_entries;
    std::vector<int> m_counts;
};

std::string MessageName(uint32_t message)
{
    switch (message) {
    case WM_BROKER_QUERY:
        return "QUERY";
    case WM_BROKER_SEND:
        return "SEND";
    case WM_BROKER_DATA:
        return "DATA";
    default:
        return std::to_string(message);
    }
}

enum class LineEvent {
    None,
    Error,  // the pending read ends with a line error; the port answers
    Gone,   // the line is pulled: the pending read ends with an error, and every call fails
    Back    // a new line under the same name: the port opens again
};

// What happens during one wait of the broker's. A wait for the port or a
// message with nothing to come would never end: the script must not ask it.
struct Step {
    std::string arrive;  // bytes at the port: a pending read ends with the first of them
    std::vector<BrokerMessage> messages;  // queued
    LineEvent line;
    std::string duringRead;  // bytes that arrive while the port's next read runs
};

Step Arrive(const std::string& bytes, const std::string& duringRead = "")
{
    return Step{bytes, {}, LineEvent::None, duringRead};
}
Step Messages(const std::vector<BrokerMessage>& messages, const std::string& arrive = "")
{
    return Step{arrive, messages, LineEvent::None, ""};
}
Step Line(LineEvent event) { return Step{"", {}, event, ""}; }
Step Quiet() { return Step{"", {}, LineEvent::None, ""}; }

BrokerMessage Query(uint32_t thread, uint32_t tag) { return {WM_BROKER_QUERY, thread, tag}; }
BrokerMessage Send(uint32_t thread, uint32_t count) { return {WM_BROKER_SEND, thread, count}; }

// The system as push mode meets it: each wait takes the script's next step;
// a wait for messages alone with nothing queued runs out, its time passing.
// Once the script is done, the next wait brings the system's quit.
class FakeSystem : public PushSystem {
public:
    FakeSystem(FakePushPort& port, Transcript& transcript, uint32_t& nowMs, std::vector<Step> steps)
        : m_port(port), m_transcript(transcript), m_nowMs(nowMs), m_steps(std::move(steps))
    {
    }

    std::string duringRead;  // bytes for the port's next read to find arriving

    bool Wait(const PushWait& wait) override
    {
        const bool onPort = wait.waitFor == WaitFor::PortOrMessage;
        if (onPort) {
            EXPECT_EQ(WAIT_FOREVER, wait.timeoutMs);
            m_transcript.Add("wait port");
        } else {
            m_transcript.Add("wait messages " + std::to_string(wait.timeoutMs));
        }
        if (m_next == m_steps.size()) {
            m_quit = true;
            return false;
        }
        const Step& step = m_steps[m_next++];
        Happen(step);
        const bool woke = onPort && m_port.watch.state == FakeWatch::State::Ended;
        if (!woke && step.messages.empty()) {
            if (wait.timeoutMs == WAIT_FOREVER) {
                ADD_FAILURE() << "a wait for ever with nothing to come, at step " << m_next;
                m_quit = true;
            } else {
                m_nowMs += wait.timeoutMs;
            }
        }
        return woke;
    }

    bool Take(BrokerMessage& message, bool& quit) override
    {
        quit = m_queue.empty() && m_quit;
        if (m_queue.empty()) {
            return quit;
        }
        message = m_queue.front();
        m_queue.erase(m_queue.begin());
        return true;
    }

    void Dispatch() override { m_transcript.Add("dispatch"); }

private:
    void Happen(const Step& step)
    {
        FakeSerialLink& link = m_port.link;
        FakeWatch& watch = m_port.watch;
        const bool pending = watch.state == FakeWatch::State::Pending;
        switch (step.line) {
        case LineEvent::Error:
            watch.error = {995, "The I/O operation has been aborted.\r\n"};
            break;
        case LineEvent::Gone:
            watch.error = {109, "The pipe has been ended.\r\n"};
            link.failBytesWaiting = link.failWrite = true;
            m_port.reopens = false;
            break;
        case LineEvent::Back:
            link.failBytesWaiting = link.failWrite = false;
            m_port.reopens = true;
            break;
        case LineEvent::None:
            break;
        }
        if (pending && (step.line == LineEvent::Error || step.line == LineEvent::Gone)) {
            watch.End("");
        }
        if (pending && !step.arrive.empty()) {
            watch.End(step.arrive);
        } else {
            link.incoming.insert(link.incoming.end(), step.arrive.begin(), step.arrive.end());
        }
        duringRead = step.duringRead;
        m_queue.insert(m_queue.end(), step.messages.begin(), step.messages.end());
    }

    FakePushPort& m_port;
    Transcript& m_transcript;
    uint32_t& m_nowMs;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    std::vector<BrokerMessage> m_queue;
    bool m_quit = false;
};

class PushModeTest : public BrokerFixture {
protected:
    void SetUp() override
    {
        BrokerFixture::SetUp();
        SetTable({{FIRST, 1}, {SECOND, 2}});
        platform.alive = {FIRST, SECOND};
        SetStuckClients(StuckClients::TryOncePerBurst);  // push mode's rule
        settings.push = true;
        std::memcpy(area->SendBuffer, "hi", 2);
        port.taken.baudRate = 9600;
        port.Follow([this](const std::string& call) { Called(call); });
        platform.onAttempt = [this]() {
            const PostedMessage& post = platform.attempts.back();
            char text[64];
            std::snprintf(text, sizeof text, "post %X %s %u,%u", post.threadId,
                          MessageName(post.message).c_str(), post.wParam, post.lParam);
            transcript.Add(text);
        };
        PublishedLine line;
        line.Start(port.taken, true);
        mode.reset(new PushMode(port, settings, "COM3", line, [this]() { return nowMs; }));
    }

    // Runs turns until the system's quit, and returns what was done.
    std::vector<std::string> Run(const std::vector<Step>& steps)
    {
        system.reset(new FakeSystem(port, transcript, nowMs, steps));
        transcript.Start();
        for (int turns = 0; mode->Turn(*system); ++turns) {
            if (turns == 1000) {
                ADD_FAILURE() << "no end after 1000 turns";
                break;
            }
        }
        return transcript.Finish();
    }

    void Called(const std::string& call)
    {
        transcript.Add(call);
        if (call.compare(0, 5, "read ") == 0 && system && !system->duringRead.empty()) {
            port.link.incoming.insert(port.link.incoming.end(), system->duringRead.begin(),
                                      system->duringRead.end());
            system->duringRead.clear();
        }
    }

    uint32_t nowMs = START_MS;
    FakePushPort port;
    Transcript transcript;
    std::unique_ptr<FakeSystem> system;
    std::unique_ptr<PushMode> mode;
};

// The line as the run leaves it, with its one count of losses and returns.
struct LineAfter {
    bool up;
    uint32_t timesLost;
    uint32_t timesBack;
};

struct TurnsCase {
    const char* name;
    bool armFails;     // the watch cannot be armed from the start
    bool secondStuck;  // SECOND's queue refuses every post
    std::vector<Step> steps;
    std::vector<std::string> done;  // the transcript
    LineAfter line;
};

void PrintTo(const TurnsCase& c, std::ostream* os) { *os << c.name; }

class PushModeTurnsTest : public PushModeTest, public ::testing::WithParamInterface<TurnsCase> {};

TEST_P(PushModeTurnsTest, DoesWhatEachEventCallsFor)
{
    const TurnsCase& c = GetParam();
    port.watch.armFails = c.armFails;
    if (c.secondStuck) {
        platform.refusing[SECOND] = 1816;
    }
    EXPECT_EQ(c.done, Run(c.steps));
    EXPECT_EQ(c.line.up, mode->Up());
    EXPECT_EQ(c.line.up ? 1u : 0u, mode->Line().up);
    EXPECT_EQ(c.line.timesLost, mode->Line().timesLost);
    EXPECT_EQ(c.line.timesBack, mode->Line().timesBack);
}

const LineAfter UP = {true, 0, 0};

// A line pulled under the pending read: logged, acknowledged, found gone,
// closed and logged once; up to the wait for the second attempt to open it.
const std::vector<std::string> PULLED = {
    "arm", "wait port", "collect", "> Port Error=109 in SettleWatch, Message:The pipe has been ended.\r",
    "count fails x2", "close", "> Port lost: COM3", "wait messages 10", "reopen fails", "wait messages 20"};
const std::string ARM_FAILED = "> Port Error=109 in ArmWatch, Message:The pipe has been ended.\r";

std::vector<std::string> Then(std::vector<std::string> first, const std::vector<std::string>& rest)
{
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}
const std::string STUCK_RETRIES = [] {
    std::string retries;
    for (int i = 0; i < 100; ++i) {
        retries += "PostThreadMessage Error=1816";
    }
    return retries;
}();

INSTANTIATE_TEST_SUITE_P(
    Sequences, PushModeTurnsTest,
    ::testing::Values(
        // Woken by the port, the broker reads before it looks at its queue;
        // the read that woke it is collected without another look.
        TurnsCase{"AWakeWithBytes", false, false, {Arrive("abc")},
                  {"arm", "wait port", "collect", "count", "read 2", "> Read: 3 Bytes(at 3)",
                   "post 100 DATA 0,3", "post 200 DATA 0,3", "count", "arm", "wait port"},
                  UP},
        // A message, then a poll that finds the read still pending and nothing
        // waiting: the watch stays armed and is not armed again.
        TurnsCase{"AMessage", false, false, {Messages({Query(FIRST, 3)})},
                  {"arm", "wait port", "> QUERY: CLIENT=100,3", "post 100 QUERY 3,9600", "ended?",
                   "count", "wait port"},
                  UP},
        TurnsCase{"BytesAndAMessageAtOnce", false, false, {Messages({Send(FIRST, 2)}, "xy")},
                  {"arm", "wait port", "collect", "count", "read 1", "> Read: 2 Bytes(at 2)",
                   "post 100 DATA 0,2", "post 200 DATA 0,2", "> Send: CLIENT=100,2", "write 2",
                   "post 100 SEND 2,2", "count x2", "arm", "wait port"},
                  UP},
        // Bytes still waiting after a poll that moved some: the next turn
        // polls at once, without arming the watch or waiting.
        TurnsCase{"AStreamIsReadOn", false, false, {Arrive("abc", "def")},
                  {"arm", "wait port", "collect", "count", "read 2", "> Read: 3 Bytes(at 3)",
                   "post 100 DATA 0,3", "post 200 DATA 0,3", "count x2", "read 3",
                   "> Read: 3 Bytes(at 6)", "post 100 DATA 3,3", "post 200 DATA 3,3", "count", "arm",
                   "wait port"},
                  UP},
        // The read ends with a line error: logged once and acknowledged;
        // the line is still there, and the watch is armed again after the
        // back-off's first step.
        TurnsCase{"ALineErrorAcknowledged", false, false, {Line(LineEvent::Error), Quiet()},
                  {"arm", "wait port", "collect",
                   "> Port Error=995 in SettleWatch, Message:The I/O operation has been aborted.\r",
                   "count x2", "wait messages 10", "arm", "wait port"},
                  UP},
        // Gone under the pending read: logged, closed, published; the
        // broker waits for messages alone up to each attempt to open the
        // port again, which logs nothing.
        TurnsCase{"TheLineGoneUnderAPendingRead", false, false, {Line(LineEvent::Gone), Quiet()}, PULLED,
                  {false, 1, 0}},
        // While gone: a send is answered at once with nothing written, and
        // the attempts go on, further apart, without a line each.
        TurnsCase{"AttemptsWhileGone", false, false,
                  {Line(LineEvent::Gone), Quiet(), Messages({Send(FIRST, 2)}), Quiet(), Quiet()},
                  Then(PULLED, {"> Send: CLIENT=100,2", "post 100 SEND 0,0", "wait messages 20", "reopen fails",
                                "wait messages 40", "reopen fails", "wait messages 80"}),
                  {false, 1, 0}},
        // Back: logged once, published, the watch armed on the new port and
        // the line served as before.
        TurnsCase{"TheLineBack", false, false,
                  {Line(LineEvent::Gone), Quiet(), Line(LineEvent::Back), Arrive("z")},
                  Then(PULLED, {"reopen", "> Port back: COM3", "arm", "wait port", "collect", "count",
                                "> Read: 1 Bytes(at 1)", "post 100 DATA 0,1", "post 200 DATA 0,1", "count", "arm",
                                "wait port"}),
                  {true, 1, 1}},
        // A watch that cannot be armed is tried again on the back-off, the
        // broker waiting for messages alone meanwhile; once the line is found
        // gone, the one back-off starts afresh for the port's first attempt.
        TurnsCase{"AWatchThatWillNotArmThenALostLine", true, false,
                  {Quiet(), Line(LineEvent::Gone), Quiet(), Quiet()},
                  {"arm fails", ARM_FAILED, "count", "wait messages 10", "arm fails", ARM_FAILED, "count",
                   "wait messages 20", "arm fails", ARM_FAILED, "count fails", "close", "> Port lost: COM3",
                   "wait messages 10", "wait messages 0", "reopen fails", "wait messages 20"},
                  {false, 1, 0}},
        // A client whose queue refuses: its retries cost the first burst
        // only; from then on one attempt a burst, and the others are served.
        TurnsCase{"AStuckClient", false, true, {Arrive("ab"), Arrive("cd")},
                  {"arm", "wait port", "collect", "count", "read 1", "> Read: 2 Bytes(at 2)",
                   "post 100 DATA 0,2", "post 200 DATA 0,2 x100",
                   "> " + STUCK_RETRIES + "Client 200 stopped taking messages", "count", "arm",
                   "wait port", "collect", "count", "read 1", "> Read: 2 Bytes(at 4)",
                   "post 100 DATA 2,2", "post 200 DATA 2,2", "count", "arm", "wait port"},
                  UP}),
    [](const ::testing::TestParamInfo<TurnsCase>& param) { return std::string(param.param.name); });

// Thirty seconds gone, then back: the attempts to open the port again come
// at most once a second once backed off, none is logged, and the port's
// return is logged and published once.
TEST_F(PushModeTest, AGoneLineIsTriedAtMostOnceASecondAndServedOnceBack)
{
    std::vector<uint32_t> attemptsAt;
    port.onCall = [&](const std::string& call) {
        if (call.compare(0, 6, "reopen") == 0) {
            attemptsAt.push_back(nowMs);
        }
    };
    std::vector<Step> steps = {Line(LineEvent::Gone)};
    steps.resize(46, Quiet());
    steps.push_back(Line(LineEvent::Back));
    const std::vector<std::string> done = Run(steps);

    std::vector<std::string> logged;
    for (const std::string& entry : done) {
        if (entry.compare(0, 2, "> ") == 0) {
            logged.push_back(entry);
        }
    }
    EXPECT_EQ((std::vector<std::string>{"> Port Error=109 in SettleWatch, Message:The pipe has been ended.\r",
                                        "> Port lost: COM3", "> Port back: COM3"}),
              logged);
    ASSERT_GE(attemptsAt.size(), 40u);
    EXPECT_EQ(START_MS + 10, attemptsAt[0]) << "the first attempt after the shortest step";
    for (size_t i = 1; i < attemptsAt.size(); ++i) {
        const uint32_t gap = attemptsAt[i] - attemptsAt[i - 1];
        EXPECT_LE(gap, 1000u);
        if (i > 1) {
            EXPECT_GE(gap, attemptsAt[i - 1] - attemptsAt[i - 2]) << "the attempts never come closer";
        }
    }
    const size_t last = attemptsAt.size() - 1;
    EXPECT_EQ(1000u, attemptsAt[last] - attemptsAt[last - 1]);
    EXPECT_GE(attemptsAt[last] - attemptsAt[0], 30000u);
    EXPECT_TRUE(mode->Up());
    EXPECT_EQ(1u, mode->Line().timesBack);
}

// The line's losses and returns are counted once, in what the status block
// publishes; a line that comes back tells what the port took then.
TEST_F(PushModeTest, LossesAndReturnsAreCountedOnce)
{
    port.taken.baudRate = 38400;
    port.taken.settings.dataBits = 7;
    Run({Line(LineEvent::Gone), Quiet(), Line(LineEvent::Back), Arrive("a"), Line(LineEvent::Gone), Quiet(),
         Line(LineEvent::Back)});
    EXPECT_TRUE(mode->Up());
    EXPECT_EQ(2u, mode->Line().timesLost);
    EXPECT_EQ(2u, mode->Line().timesBack);
    EXPECT_EQ(38400u, mode->Line().baudRate);
    EXPECT_EQ(7u, mode->Line().dataBits);
    EXPECT_EQ(2, port.closes);
}

}  // namespace
