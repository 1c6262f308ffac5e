// The client side of the port broker, for Windows programs: find or start a
// broker (broker_locator.h, broker_start.h, both included here), register
// under a tag, send bytes to its port and receive every burst that arrives
// there.
//
// Requests and replies are thread messages, so everything here belongs to the
// thread that calls it: a BrokerClient must be made, used and destroyed on one
// thread, which gets a message queue from it. Replies to requests carry no
// sender, only the request's message number; calls of this library that wait
// for a reply take that number off the thread's queue, and a program should not
// take it itself. Every failure is a ClientError (client_error.h).
//
// A request the broker does not answer within the reply time-out fails with
// TimedOut, and its answer, should it come later, is never taken for another
// request's: before this thread asks any broker anything more, the library
// makes sure the one that owes it an answer has answered all it was asked (it
// asks that broker a probe query whose answer goes to a thread of its own),
// and drops those answers. While it cannot be sure, a request fails with
// TimedOut without being made. A thread of the library's own that was left
// waiting for such an answer is kept, with its id, until the answer can no
// longer come (the broker has answered something later, or has ended), so
// that no new thread takes it for its own; while 64 are kept, a request or
// search that might need one more fails with TimedOut without being made.
//
// Two habits of the broker shape this interface:
// - Unless started with --push, it reads its port only after it has handled a
//   message, so a client that waits for data posts it WM_BROKER_TICK every so
//   often. A broker started with --push reads as bytes arrive and needs no
//   ticks; it says so when asked (BrokerInfo::push), and Receive ticks only a
//   broker that has not said so. A program need not care which kind it meets.
// - Telling whether a registered client still runs costs it 200 ms a client,
//   during which it serves nobody. Queries and registrations of a held tag wait
//   that long at least.
#pragma once

#include "broker_info.h"
#include "broker_line.h"
#include "broker_locator.h"
#include "broker_start.h"
#include "broker_status.h"
#include "client_error.h"
#include "ring_reader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct ClientOptions {
    uint32_t replyTimeoutMs = 5000;     // longest wait for any reply
    uint32_t sendBufferTimeoutMs = 5000;  // longest wait for another client's send to clear
    uint32_t tickIntervalMs = 50;       // how often Receive asks a broker without push to read its port
};

// Options for a program with one time-out for every wait on the broker, as
// the command-line programs have.
inline ClientOptions ClientOptionsWith(uint32_t timeoutMs, uint32_t tickIntervalMs)
{
    ClientOptions options;
    options.replyTimeoutMs = timeoutMs;
    options.sendBufferTimeoutMs = timeoutMs;
    options.tickIntervalMs = tickIntervalMs;
    return options;
}

class BrokerClient {
public:
    // Attaches to the broker whose main thread is brokerThreadId: asks it for
    // its port number and maps the shared block named after it. Throws
    // ClientError as ProbeBroker does, or System when the block cannot be
    // opened.
    explicit BrokerClient(uint32_t brokerThreadId, const ClientOptions& options = ClientOptions());
    // Attaches to a broker that has already answered (StartBroker, ProbeBroker,
    // FindBrokers), without asking it again. Throws BrokerGone when it has
    // ended since, or System when the block cannot be opened.
    explicit BrokerClient(const BrokerInfo& broker, const ClientOptions& options = ClientOptions());
    // Unregisters if registered, or possibly registered (a registration or an
    // unregistration timed out since the last one answered), waiting for the
    // reply at most the reply time-out, and ignoring failure. Its broker, if
    // it still owes this thread an earlier answer and does not give it within
    // the time-out, is sent the unregistration without a wait for the answer.
    // A send of another client of this thread whose reply is still to come
    // gets it first (see BeginSend).
    ~BrokerClient();
    BrokerClient(const BrokerClient&) = delete;
    BrokerClient& operator=(const BrokerClient&) = delete;

    const BrokerInfo& Broker() const { return m_broker; }
    uint32_t ThreadId() const { return m_threadId; }
    bool Registered() const { return m_registered; }
    uint8_t Tag() const { return m_tag; }

    // Whether a client that still runs holds the tag; the broker drops holders
    // that have ended on the way. Throws TimedOut or BrokerGone.
    bool IsTagTaken(uint8_t tag);

    // Claims the tag for this thread; from then on the broker tells this thread
    // of every burst. A registered client that registers again moves to the
    // new tag. Throws Refused when a client that still runs holds the tag,
    // TimedOut or BrokerGone. After TimedOut the client is not Registered()
    // but possibly registered, under either tag, until a registration or
    // unregistration is answered; the destructor unregisters it.
    void Register(uint8_t tag);

    // Gives up the registration. The broker ends when this leaves its table
    // empty (after replying). Throws TimedOut, after which the client counts
    // as possibly registered, as after a registration that timed out, or
    // BrokerGone.
    void Unregister();

    // Writes the bytes to the port, in requests of at most 2048 bytes, each
    // through the shared send buffer and each awaited. The buffer is taken by
    // setting SendFlag from 0 to this thread's id, atomically, before writing
    // it; the broker sets it back to 0 once it has handled the request, and a
    // request that could not be posted gives it back at once. Throws
    // NotRegistered, SendBufferBusy (another client held the buffer longer than
    // the time-out; nothing of that request was written), BadReply (the port
    // took less than the request, or the reply makes no sense), TimedOut or
    // BrokerGone. A failure part-way says in BytesWritten() how many of the
    // bytes reached the port first, so a caller can hand all it has to one
    // call and still tell what did not go.
    void Send(const void* data, size_t size);
    void Send(const std::string& text) { Send(text.data(), text.size()); }

    // A send in two halves, so that a caller gets its next bytes ready while
    // the broker writes these: BeginSend does what Send does up to the last
    // request, which it posts without waiting for the reply, and FinishSend
    // waits for that reply. The bytes are in the send buffer by the time
    // BeginSend returns, so the caller's may change at once. The broker sees
    // the very requests Send would make, and the send buffer stays claimed
    // until it has handled the last one.
    //
    // BeginSend throws as Send does, with BytesWritten() counting the
    // requests answered before the failure; the send is then over, and
    // nothing is pending. While a send is pending, every other request of
    // this client (Send, BeginSend, Register, Unregister, IsTagTaken) fails
    // with BadArgument and posts nothing, since the broker's next reply is
    // owed to this send; Receive, TakeBurst and Tick go on as ever. So does
    // every request of the thread's other clients while the reply is still to
    // come: one thread has one send pending at a time. What cannot be refused
    // (a search for brokers: ProbeBroker, FindBrokers, StartBroker, a client
    // made from a thread id; the destruction of a client) first waits for
    // that reply, up to the send's time-out, and keeps it for FinishSend; the
    // thread's other clients may ask again from then on. A client destroyed
    // with a send pending unregisters all the same.
    void BeginSend(const void* data, size_t size);
    void BeginSend(const std::string& text) { BeginSend(text.data(), text.size()); }

    // Whether a begun send waits for FinishSend.
    bool SendPending() const { return m_pendingSend.pending; }

    // Waits for the reply to the pending send's last request, up to the reply
    // time-out counted from BeginSend, and ends the send: throws as Send
    // does, with BytesWritten() counting every byte of the send that reached
    // the port. Does nothing when no send is pending (a send of no bytes
    // makes no request).
    void FinishSend();

    // FinishSend without the wait, for a program that waits on this thread's
    // queue itself (the reply is a post to it, unless a search or destruction
    // on the thread took it for the send meanwhile): true once the send is over,
    // having thrown as FinishSend does if it failed; false, the send still
    // pending, when its reply has not come and its time-out has not passed.
    // True at once when none is pending.
    // It does not look whether the broker still runs (EndHandle tells that).
    bool TryFinishSend();

    // Waits up to timeoutMs for the next burst and fills burst with it; false
    // when none came. Meanwhile it ticks a broker without push mode, every
    // tickIntervalMs, so that it reads its port; a push broker it leaves alone.
    // A burst that was overwritten in the ring before it could be read, in
    // whole or in part, comes back with lost > 0 and only its intact tail in
    // bytes. The bytes of bursts whose notifications never reached this
    // thread (its queue refused them) come as a burst of their own, marked
    // unannounced, under the same rule. Throws BrokerGone.
    bool Receive(RingBurst& burst, uint32_t timeoutMs);

    // Hands out the next burst announced so far, as Receive does, but never
    // waits, ticks or asks whether the broker still runs: for a program that
    // waits on this thread's queue, EndHandle() and handles of its own in
    // one wait. False when no burst is announced.
    bool TakeBurst(RingBurst& burst);

    // Signalled once the broker has ended, for such a wait (a HANDLE, kept
    // out of this header). The client owns it; it is valid for the client's
    // whole life.
    void* EndHandle() const;

    // Asks the broker to read its port now (a push broker reads it anyway).
    // Throws BrokerGone.
    void Tick();

    // Tells the broker to end; it does not reply.
    void QuitBroker();

    // Waits up to timeoutMs for the broker to end; true once it has.
    bool WaitForBrokerEnd(uint32_t timeoutMs) const;

    // The broker's WritePos: where its next received byte will go.
    int32_t WritePos() const;

    // The broker's line as it publishes it now: whether it is up or gone, and
    // its settings. False for a broker that publishes no status
    // (Broker().status false). Cheap (a copy out of a mapped block): a
    // program that wants to know when the line goes and comes back asks it
    // as often as it likes. Throws as ReadBrokerLine does.
    bool Line(BrokerLine& line) const;

    // The whole of the broker's status as it publishes it now: its line,
    // counts and client table, as ReadBrokerStatus reads them but through the
    // block this client has mapped. False for a broker that publishes no
    // status. Throws as ReadBrokerStatus does.
    bool Status(BrokerStatusArea& snapshot) const;

private:
    void Post(uint32_t message, int32_t lParam);
    struct Reply {
        int32_t wParam;
        int32_t lParam;
    };
    // Makes sure no broker owes this thread an earlier answer; throws TimedOut,
    // naming the request (what) that is therefore not made, when it cannot.
    void SettleFirst(const char* what);
    // Posts a request and waits for the reply with the same message number;
    // what names the request in errors.
    Reply Ask(uint32_t message, int32_t argument, const char* what);
    // The halves of Ask: the post, after which the broker owes this thread
    // an answer, and the wait for it, of at most timeoutMs.
    void PostAwaited(uint32_t message, int32_t argument);
    Reply AwaitReply(uint32_t message, const char* what, uint32_t timeoutMs);
    // The failure of a request that got no answer: the broker ended first, or
    // the time-out passed.
    ClientError Unanswered(bool brokerEnded, const char* what) const;
    // SettleFirst, then Ask.
    Reply Request(uint32_t message, int32_t argument, const char* what);
    // Ask for a registration or an unregistration: one that times out leaves
    // the client possibly registered.
    Reply AskRegistration(uint32_t message, int32_t argument, const char* what);
    void ClaimSendBuffer();
    // Gives back a claim of this thread's that the broker will not clear.
    void ReleaseSendBuffer();
    // Claims the send buffer, copies one request's bytes in and posts it; its
    // reply is then owed.
    void PostSendRequest(const uint8_t* bytes, int32_t count);
    // Posts one request of a send and waits for its reply; throws BadReply
    // unless the port took it whole.
    void SendAwaited(const uint8_t* bytes, int32_t count);
    void ThrowIfNotRegistered() const;
    // Ends the pending send with its reply if that is queued; false, leaving
    // it pending, when it is not.
    bool TakeQueuedSendReply();
    // Ends the pending send with the reply to its last request.
    void EndPendingSend(const Reply& reply);
    // Ends the pending send, here and in the thread's record of what is owed.
    void DropPendingSend();
    // The pending send's failure, with every byte of it written so far.
    ClientError PendingSendFailure(const ClientError& error) const;
    void DrainDataNotifications();
    void ThrowIfBrokerEnded() const;  // BrokerGone once it has

    // The broker's thread, waited on to notice its end, and its shared block:
    // Windows handles, kept out of this header.
    struct Attachment;

    ClientOptions m_options;
    BrokerInfo m_broker;
    uint32_t m_threadId = 0;
    std::unique_ptr<Attachment> m_attachment;
    bool m_registered = false;
    // A registration or unregistration went unanswered since the last one
    // answered, so the broker may hold this thread under some tag.
    bool m_mayBeRegistered = false;
    uint8_t m_tag = 0;
    RingReader m_reader;
    // A send whose last request is posted and not yet answered.
    struct PendingSend {
        bool pending = false;
        int32_t count = 0;         // bytes of its last request
        size_t writtenBefore = 0;  // by the requests answered before it
    };
    PendingSend m_pendingSend;
};
