#include "broker_client.h"

#include "broker_status_win32.h"
#include "broker_protocol.h"
#include "broker_messaging_win32.h"
#include "late_replies_win32.h"
#include "send_split.h"
#include "shared_block_win32.h"
#include "shared_port_area.h"
#include "system_error_text_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// What a reply other than (count, count) to a send of count bytes says. The
// broker answers with what its port took: (n, n) with n below count is a write
// cut short, (0, 0) one that wrote nothing; any other pair is no answer the
// protocol has.
std::string UnsentText(int32_t count, int32_t wParam, int32_t lParam)
{
    const std::string asked = std::to_string(count) + " bytes";
    if (wParam == lParam && wParam == 0) {
        return "the broker wrote none of the " + asked + " to its port";
    }
    if (wParam == lParam && wParam > 0 && wParam < count) {
        return "the broker wrote only " + std::to_string(wParam) + " of the " + asked +
               " to its port";
    }
    return "the broker answered a send of " + asked + " with (" + std::to_string(wParam) + ", " +
           std::to_string(lParam) + ")";
}

// What the broker wrote of such a request, by its reply: n of a write cut
// short, nothing of a pair the protocol does not have.
size_t WrittenOf(int32_t count, int32_t wParam, int32_t lParam)
{
    return wParam == lParam && wParam > 0 && wParam < count ? static_cast<size_t>(wParam) : 0;
}

// Throws BadReply unless the broker wrote the whole request of count bytes.
void CheckSendReply(int32_t count, int32_t wParam, int32_t lParam)
{
    if (wParam != count || lParam != count) {
        throw ClientError(ClientErrorKind::BadReply, UnsentText(count, wParam, lParam),
                          WrittenOf(count, wParam, lParam));
    }
}

// How often a send gives way to the broker before it sleeps while SendFlag
// is still set: Sleep(0) costs no server request, where Sleep(1) takes a
// whole millisecond or more under wine.
const int YIELDS_BEFORE_SLEEPING = 64;

}  // namespace

struct BrokerClient::Attachment {
    OwnedHandle brokerThread;
    SharedBlock block;
    StatusBlock status;  // mapped only for a broker that publishes it
    SharedPortArea* Area() const { return block.Area(); }
};

BrokerClient::BrokerClient(uint32_t brokerThreadId, const ClientOptions& options)
    : BrokerClient(ProbeBroker(brokerThreadId, options.replyTimeoutMs), options)
{
}

BrokerClient::BrokerClient(const BrokerInfo& broker, const ClientOptions& options)
    : m_options(options),
      m_broker(broker),
      m_threadId(GetCurrentThreadId()),
      m_attachment(new Attachment)
{
    EnsureMessageQueue();
    m_attachment->brokerThread.Reset(OpenThread(SYNCHRONIZE, FALSE, m_broker.threadId));
    if (!m_attachment->brokerThread || HasEnded(m_attachment->brokerThread.Get())) {
        throw ClientError(ClientErrorKind::BrokerGone, "the broker has ended");
    }
    m_attachment->block = SharedBlock::Open(m_broker.portNumber);
    if (m_attachment->Area() == nullptr) {
        throw ClientError(ClientErrorKind::System, m_attachment->block.Describe());
    }
    if (m_broker.status) {
        m_attachment->status = OpenStatusOf(m_broker);
    }
}

bool BrokerClient::Line(BrokerLine& line) const
{
    if (!m_broker.status) {
        return false;
    }
    line = ReadLineFrom(m_attachment->status);
    return true;
}

bool BrokerClient::Status(BrokerStatusArea& snapshot) const
{
    if (!m_broker.status) {
        return false;
    }
    ReadSnapshotFrom(m_attachment->status, snapshot);
    return true;
}

BrokerClient::~BrokerClient()
{
    if (!m_registered && !m_mayBeRegistered) {
        DropPendingSend();
        return;
    }
    try {
        // The settling takes the reply of a send still pending; the send goes
        // with the client, so that the unregistration is not refused for it.
        const bool settled = SettleLateReplies(m_options.replyTimeoutMs);
        DropPendingSend();
        if (settled) {
            Unregister();
        } else if (BrokerOwingReply() == m_broker.threadId && !HasEnded(m_attachment->brokerThread.Get())) {
            // Told all the same, so that it does not keep a client that is
            // gone: without a wait for its answer, which could not be told
            // from the earlier one. It is dropped with the rest once the
            // thread is sure again.
            Post(WM_BROKER_UNREGISTER, m_tag);
        }
    } catch (const ClientError&) {
        // the broker has gone or is stuck: nothing left to give back
    }
    DropPendingSend();
}

void BrokerClient::ThrowIfBrokerEnded() const
{
    if (HasEnded(m_attachment->brokerThread.Get())) {
        throw ClientError(ClientErrorKind::BrokerGone, "the broker has ended");
    }
}

void BrokerClient::Post(uint32_t message, int32_t lParam)
{
    const DWORD error = PostRequest(m_broker.threadId, message, lParam);
    if (error == 0) {
        return;
    }
    ThrowIfBrokerEnded();
    throw ClientError(ClientErrorKind::System,
                      "cannot post to the broker's thread " + std::to_string(m_broker.threadId) +
                          " " + ErrorCodeText(error));
}

void BrokerClient::SettleFirst(const char* what)
{
    switch (OwedToThisThread().BarFor(this)) {
    case RequestBar::None:
        break;
    case RequestBar::OwnSend:
        throw ClientError(ClientErrorKind::BadArgument,
                          std::string("the ") + what +
                              " was not made: a send begun with BeginSend is still pending, and "
                              "the broker's next answer is owed to it; finish it first");
    case RequestBar::OtherSend:
        throw ClientError(ClientErrorKind::BadArgument,
                          std::string("the ") + what +
                              " was not made: another client of this thread has begun a send whose "
                              "answer is still to come, and it would be lost to this request; "
                              "finish that send first");
    }
    const uint32_t owing = BrokerOwingReply();
    if (!SettleLateReplies(m_options.replyTimeoutMs)) {
        throw ClientError(ClientErrorKind::TimedOut,
                          std::string("the ") + what + " was not made: the broker on thread " +
                              std::to_string(owing) +
                              " has not answered an earlier request of this thread, even after " +
                              std::to_string(m_options.replyTimeoutMs) +
                              " ms more, and its answer would pass for this one's");
    }
}

BrokerClient::Reply BrokerClient::Ask(uint32_t message, int32_t argument, const char* what)
{
    PostAwaited(message, argument);
    return AwaitReply(message, what, m_options.replyTimeoutMs);
}

void BrokerClient::PostAwaited(uint32_t message, int32_t argument)
{
    Post(message, argument);
    AwaitingReplyFrom(m_broker.threadId, m_broker.processId);
}

BrokerClient::Reply BrokerClient::AwaitReply(uint32_t message, const char* what, uint32_t timeoutMs)
{
    MSG reply;
    const ReplyWait wait = WaitForReply(message, m_attachment->brokerThread.Get(), timeoutMs, reply);
    if (wait != ReplyWait::Replied) {
        throw Unanswered(wait == ReplyWait::BrokerEnded, what);
    }
    LatestReplyTaken();
    return Reply{WireValue(reply.wParam), WireValue(reply.lParam)};
}

ClientError BrokerClient::Unanswered(bool brokerEnded, const char* what) const
{
    if (brokerEnded) {
        return ClientError(ClientErrorKind::BrokerGone,
                           std::string("the broker ended before it answered the ") + what);
    }
    return ClientError(ClientErrorKind::TimedOut,
                       std::string("the broker did not answer the ") + what + " within " +
                           std::to_string(m_options.replyTimeoutMs) + " ms");
}

BrokerClient::Reply BrokerClient::Request(uint32_t message, int32_t argument, const char* what)
{
    SettleFirst(what);
    return Ask(message, argument, what);
}

BrokerClient::Reply BrokerClient::AskRegistration(uint32_t message, int32_t argument, const char* what)
{
    try {
        return Ask(message, argument, what);
    } catch (const ClientError& error) {
        // Unanswered, it may have been handled all the same, or may yet be:
        // the broker's table may hold this thread or not, under either tag.
        if (error.Kind() == ClientErrorKind::TimedOut) {
            m_registered = false;
            m_mayBeRegistered = true;
        }
        throw;
    }
}

bool BrokerClient::IsTagTaken(uint8_t tag)
{
    const Reply reply = Request(WM_BROKER_QUERY, tag, "query");
    return (static_cast<uint32_t>(reply.wParam) & QUERY_TAG_HELD) != 0;
}

void BrokerClient::Register(uint8_t tag)
{
    SettleFirst("registration");
    if (!m_registered) {
        // Notifications from an earlier registration are not part of this one.
        DropQueued(WM_BROKER_DATA);
        m_reader.Reset();
    }
    const Reply reply = AskRegistration(WM_BROKER_REGISTER, tag, "registration");
    if (reply.wParam == 0 && reply.lParam == 0) {
        throw ClientError(ClientErrorKind::Refused,
                          "tag " + std::to_string(tag) + " is taken by another client that is still running");
    }
    m_registered = true;
    m_mayBeRegistered = false;
    m_tag = tag;
}

void BrokerClient::Unregister()
{
    SettleFirst("unregistration");
    // Once the broker has ended, its thread's id may already name a thread of
    // another broker (wine gives freed ids out again, first freed first), and
    // an unregistration that reached that one would end it if its table were
    // empty.
    ThrowIfBrokerEnded();
    // Whatever the reply, the broker has handled the request once it replies.
    AskRegistration(WM_BROKER_UNREGISTER, m_tag, "unregistration");
    m_registered = false;
    m_mayBeRegistered = false;
}

void BrokerClient::ClaimSendBuffer()
{
    volatile LONG* flag = reinterpret_cast<volatile LONG*>(&m_attachment->Area()->SendFlag);
    const LONG self = static_cast<LONG>(m_threadId);
    const DWORD start = GetTickCount();
    for (int attempt = 0;; ++attempt) {
        const LONG holder = InterlockedCompareExchange(flag, self, 0);
        if (holder == 0) {
            return;
        }
        // The broker clears the flag just after it has posted its reply, so
        // the flag of a request just answered clears within moments: give way
        // a few times first, which costs no server request, before the
        // millisecond sleeps and the look at the broker's life.
        if (attempt < YIELDS_BEFORE_SLEEPING) {
            Sleep(0);
            continue;
        }
        ThrowIfBrokerEnded();
        if (GetTickCount() - start >= m_options.sendBufferTimeoutMs) {
            throw ClientError(ClientErrorKind::SendBufferBusy,
                              "the send buffer has been held by thread " +
                                  std::to_string(static_cast<DWORD>(holder)) + " for " +
                                  std::to_string(m_options.sendBufferTimeoutMs) +
                                  " ms; its holder may have died while sending");
        }
        Sleep(1);
    }
}

void BrokerClient::ReleaseSendBuffer()
{
    volatile LONG* flag = reinterpret_cast<volatile LONG*>(&m_attachment->Area()->SendFlag);
    InterlockedCompareExchange(flag, 0, static_cast<LONG>(m_threadId));
}

void BrokerClient::ThrowIfNotRegistered() const
{
    if (!m_registered) {
        throw ClientError(ClientErrorKind::NotRegistered,
                          "register a tag first: the broker ignores sends from unregistered clients");
    }
}

void BrokerClient::PostSendRequest(const uint8_t* bytes, int32_t count)
{
    // Before the buffer is claimed, so that a client that cannot ask leaves
    // it free; a send of its own whose answer is still owed has let go of it
    // by the time the broker answers the fence.
    SettleFirst("send request");
    ClaimSendBuffer();
    std::memcpy(m_attachment->Area()->SendBuffer, bytes, static_cast<size_t>(count));
    // The broker clears SendFlag once it has handled the request; until then
    // the buffer is ours, whatever happens to the reply. A request that was
    // never posted it never sees, so the claim is given back here.
    try {
        PostAwaited(WM_BROKER_SEND, count);
    } catch (const ClientError&) {
        ReleaseSendBuffer();
        throw;
    }
}

void BrokerClient::SendAwaited(const uint8_t* bytes, int32_t count)
{
    PostSendRequest(bytes, count);
    const Reply reply = AwaitReply(WM_BROKER_SEND, "send request", m_options.replyTimeoutMs);
    CheckSendReply(count, reply.wParam, reply.lParam);
}

void BrokerClient::Send(const void* data, size_t size)
{
    BeginSend(data, size);
    FinishSend();
}

void BrokerClient::BeginSend(const void* data, size_t size)
{
    if (m_pendingSend.pending) {
        throw ClientError(ClientErrorKind::BadArgument,
                          "the send was not begun: the one begun before it is still pending; "
                          "finish it first");
    }
    ThrowIfNotRegistered();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const std::vector<SendRequest> requests = SplitIntoRequests(size);
    if (requests.empty()) {
        return;
    }
    size_t written = 0;  // by the requests answered in full
    const SendRequest& last = requests.back();
    try {
        for (size_t i = 0; i + 1 < requests.size(); ++i) {
            SendAwaited(bytes + requests[i].offset, requests[i].count);
            written += static_cast<size_t>(requests[i].count);
        }
        PostSendRequest(bytes + last.offset, last.count);
    } catch (const ClientError& error) {
        throw ClientError(error.Kind(), error.what(), written + error.BytesWritten());
    }
    m_pendingSend.pending = true;
    m_pendingSend.count = last.count;
    m_pendingSend.writtenBefore = written;
    OwedToThisThread().SendPosted(this, m_attachment->brokerThread.Get(), GetTickCount(),
                                  m_options.replyTimeoutMs);
}

void BrokerClient::FinishSend()
{
    // Straight to the wait, which returns at once for a reply already
    // queued: a look first would cost a server request whenever the reply
    // is still to come.
    if (!m_pendingSend.pending) {
        // A send of nothing makes no request, and has nothing to finish.
        return;
    }
    OwedReplies& owed = OwedToThisThread();
    SendReply handed = {0, 0};
    const SendFate fate = owed.FateOf(this, &handed);
    if (fate == SendFate::Answered) {
        EndPendingSend(Reply{handed.wParam, handed.lParam});
        return;
    }
    Reply reply = {0, 0};
    try {
        if (fate != SendFate::Owed) {
            // Another waited for the reply on this send's behalf, in vain.
            throw Unanswered(fate == SendFate::BrokerGone, "send request");
        }
        reply = AwaitReply(WM_BROKER_SEND, "send request", owed.SendWaitLeftMs(GetTickCount()));
    } catch (const ClientError& error) {
        DropPendingSend();
        throw PendingSendFailure(error);
    }
    EndPendingSend(reply);
}

bool BrokerClient::TryFinishSend()
{
    if (!m_pendingSend.pending || TakeQueuedSendReply()) {
        return true;
    }
    const OwedReplies& owed = OwedToThisThread();
    if (owed.FateOf(this, nullptr) == SendFate::Owed && owed.SendWaitLeftMs(GetTickCount()) > 0) {
        return false;
    }
    FinishSend();  // its last look at the queue, then the time-out
    return true;
}

bool BrokerClient::TakeQueuedSendReply()
{
    MSG reply;
    if (OwedToThisThread().FateOf(this, nullptr) != SendFate::Owed ||
        !PeekMessageA(&reply, NULL, WM_BROKER_SEND, WM_BROKER_SEND, PM_REMOVE)) {
        return false;
    }
    LatestReplyTaken();
    EndPendingSend(Reply{WireValue(reply.wParam), WireValue(reply.lParam)});
    return true;
}

void BrokerClient::DropPendingSend()
{
    m_pendingSend.pending = false;
    OwedToThisThread().SendOver(this);
}

void BrokerClient::EndPendingSend(const Reply& reply)
{
    DropPendingSend();
    try {
        CheckSendReply(m_pendingSend.count, reply.wParam, reply.lParam);
    } catch (const ClientError& error) {
        throw PendingSendFailure(error);
    }
}

ClientError BrokerClient::PendingSendFailure(const ClientError& error) const
{
    return ClientError(error.Kind(), error.what(), m_pendingSend.writtenBefore + error.BytesWritten());
}

void BrokerClient::DrainDataNotifications()
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, WM_BROKER_DATA, WM_BROKER_DATA, PM_REMOVE)) {
        m_reader.Announce(WireValue(msg.wParam), WireValue(msg.lParam));
    }
}

bool BrokerClient::Receive(RingBurst& burst, uint32_t timeoutMs)
{
    const DWORD start = GetTickCount();
    DWORD lastTick = start - m_options.tickIntervalMs;
    // The waits below watch the broker's thread too, so once one has waited,
    // its result says whether the broker still runs, at no extra cost.
    bool waited = false;
    bool brokerEnded = false;
    // With nothing pending, a call goes to its first wait before it looks at
    // the queue: that wait wakes at once for a notification already queued,
    // and the look after it finds it, so a stream costs one look a burst
    // fewer. Later waits count only new posts, or a message of the program's
    // own left queued would wake them again and again.
    bool firstWait = !m_reader.HasPending() && timeoutMs > 0;
    for (;;) {
        if (!firstWait) {
            // Every notification already queued counts when judging how far
            // the broker has written past the oldest one.
            if (TakeBurst(burst)) {
                return true;
            }
            // Only now: a notification queued before the broker ended is
            // still handed out.
            if (brokerEnded) {
                throw ClientError(ClientErrorKind::BrokerGone, "the broker has ended");
            }
        }
        const DWORD now = GetTickCount();
        const DWORD elapsed = now - start;
        if (elapsed >= timeoutMs && !firstWait) {
            if (!waited) {
                ThrowIfBrokerEnded();
            }
            return false;
        }
        DWORD wait = elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
        // A push broker reads its port as bytes arrive; ticking it would only
        // cost it a message.
        if (!m_broker.push) {
            if (now - lastTick >= m_options.tickIntervalMs) {
                Tick();
                lastTick = now;
            }
            wait = std::min<DWORD>(wait, m_options.tickIntervalMs - (now - lastTick));
        }
        brokerEnded = WaitForPostOrEnd(m_attachment->brokerThread.Get(), wait, firstWait);
        waited = true;
        firstWait = false;
    }
}

bool BrokerClient::TakeBurst(RingBurst& burst)
{
    DrainDataNotifications();
    if (!m_reader.HasPending()) {
        return false;
    }
    burst = m_reader.ReadNext(m_attachment->Area()->RingData, [this]() { return WritePos(); });
    return true;
}

void* BrokerClient::EndHandle() const
{
    return m_attachment->brokerThread.Get();
}

void BrokerClient::Tick()
{
    Post(WM_BROKER_TICK, 0);
}

void BrokerClient::QuitBroker()
{
    Post(WM_BROKER_QUIT, 0);
}

bool BrokerClient::WaitForBrokerEnd(uint32_t timeoutMs) const
{
    return WaitForSingleObject(m_attachment->brokerThread.Get(), timeoutMs) != WAIT_TIMEOUT;
}

int32_t BrokerClient::WritePos() const
{
    return *static_cast<const volatile int32_t*>(&m_attachment->Area()->WritePos);
}
