#include "soak_client_parts_win32.h"

#include "clock_win32.h"

#include <cstdio>
#include <vector>

namespace {

// Long enough that a broker held up by liveness tests (200 ms a held tag) or
// by a loaded machine is never taken for a dead one.
const uint32_t REPLY_TIMEOUT_MS = 60000;
const uint32_t TICK_INTERVAL_MS = 5;
const DWORD FINISH_TIMEOUT_MS = 120000;
// After a send answered with nothing written, the sender waits this long
// before the next: a line that is gone for seconds is not hammered with
// requests, and every client still tries several times in each outage.
const double UNSENT_PAUSE_S = 0.02;

OwnedHandle OpenSoakEvent(const char* what, uint32_t controller)
{
    OwnedHandle event(OpenEventA(SYNCHRONIZE, FALSE, EventName(what, controller).c_str()));
    if (!event) {
        throw SoakFailure("cannot open the event " + EventName(what, controller) + " (error " +
                          std::to_string(GetLastError()) + ")");
    }
    return event;
}

}  // namespace

ClientOptions SoakClientOptions()
{
    ClientOptions options;
    options.replyTimeoutMs = REPLY_TIMEOUT_MS;
    options.sendBufferTimeoutMs = REPLY_TIMEOUT_MS;
    options.tickIntervalMs = TICK_INTERVAL_MS;
    return options;
}

void Say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

Pacing::Pacing(uint32_t controller)
    : m_stop(OpenSoakEvent("stop", controller)),
      m_tail(OpenSoakEvent("tail", controller)),
      m_finish(OpenSoakEvent("finish", controller)),
      m_controller(OpenProcess(SYNCHRONIZE, FALSE, controller))
{
    if (!m_controller) {
        throw SoakFailure("cannot open the controller process " + std::to_string(controller) + " (error " +
                          std::to_string(GetLastError()) + ")");
    }
}

bool Pacing::StopSaid() const
{
    if (WaitForSingleObject(m_stop.Get(), 0) == WAIT_OBJECT_0) {
        return true;
    }
    if (WaitForSingleObject(m_controller.Get(), 0) != WAIT_TIMEOUT) {
        throw SoakFailure("the controller ended without a word to stop");
    }
    return false;
}

void Pacing::WaitForFinish() const
{
    const HANDLE either[2] = {m_finish.Get(), m_controller.Get()};
    const DWORD woken = WaitForMultipleObjects(2, either, FALSE, FINISH_TIMEOUT_MS);
    if (woken == WAIT_OBJECT_0 + 1) {
        throw SoakFailure("the controller ended without a word to finish");
    }
    if (woken != WAIT_OBJECT_0) {
        throw SoakFailure("the controller never said to finish");
    }
}

void ThrowIfNeverQuiet(DWORD since)
{
    if (GetTickCount() - since >= FINISH_TIMEOUT_MS) {
        throw SoakFailure("bursts kept coming long after the device stopped");
    }
}

bool Sender::MaybeSend(BrokerClient& client)
{
    const ClientArgs& args = m_run.args;
    ClientCounts& counts = m_run.counts;
    const double now = Seconds();
    if (now < m_next) {
        return false;
    }
    m_next = now + static_cast<double>(args.sendGapUs) / 1e6;
    const std::vector<uint8_t> frame = MakeFrame(static_cast<uint8_t>(args.id), m_seq);
    try {
        client.Send(frame.data(), frame.size());
    } catch (const ClientError& error) {
        // A broker whose line is gone answers at once with nothing written;
        // anywhere else a short answer is a fault.
        if (error.Kind() != ClientErrorKind::BadReply || !args.linePulled) {
            throw;
        }
        if (error.BytesWritten() == 0) {
            ++counts.unsent;
            m_run.seat.TellUnsent();
            m_next = now + UNSENT_PAUSE_S;
            return true;
        }
        ++counts.cutShort;
    }
    ++m_seq;
    ++counts.frames;
    counts.sentBytes += frame.size();
    return true;
}

void Ticker::MaybeTick(BrokerClient& client)
{
    const DWORD now = GetTickCount();
    if (m_enabled && now - m_last >= TICK_INTERVAL_MS) {
        client.Tick();
        m_last = now;
    }
}

void CheckBrokerKind(const BrokerClient& client, const ClientArgs& args)
{
    if (client.Broker().push != args.push) {
        throw SoakFailure(std::string("the library takes the broker for one ") +
                          (client.Broker().push ? "that pushes" : "that must be ticked") + "; it was started " +
                          (args.push ? "with" : "without") + " --push");
    }
}

void RegisterForTheRun(BrokerClient& client, const ClientRun& run)
{
    CheckBrokerKind(client, run.args);
    client.Register(static_cast<uint8_t>(run.args.tag));
    ++run.counts.registrations;
    Say(LINE_REGISTERED);
}

void FinishTheRun(BrokerClient& client, const StreamChecker& checker, const ClientRun& run)
{
    run.counts.firstOffset = checker.FirstOffset();
    Say(LINE_DRAINED);
    run.pacing.WaitForFinish();
    run.seat.Leave();
    client.Unregister();
}

ReaderSeat::ReaderSeat(uint32_t controller, int id)
    : m_mapping(OpenReaderGate(controller, false)), m_gate(static_cast<ReaderGate*>(m_mapping.View())), m_id(id)
{
    if (m_gate == nullptr) {
        throw SoakFailure(m_mapping.Describe("the reader gate"));
    }
}

void ReaderSeat::Check(StreamChecker& checker, int32_t start, const uint8_t* bytes, size_t count)
{
    if (!checker.Feed(start, bytes, count)) {
        throw SoakFailure(checker.Error());
    }
    if (checker.Synced()) {
        InterlockedExchange64(&m_gate->consumed[m_id], static_cast<LONG64>(checker.NextOffset()));
        InterlockedExchange(&m_gate->active[m_id], 1);
    }
}

void ReaderSeat::TellUnsent()
{
    InterlockedIncrement(&m_gate->unsentSends);
}

void ReaderSeat::Leave()
{
    if (m_gate != nullptr) {
        InterlockedExchange(&m_gate->active[m_id], 0);
    }
}
