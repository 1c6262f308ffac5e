// What the brokers a thread has asked still owe it, and whose each answer is.
// A reply names neither its sender nor its request, only the request's
// message number, and every client of a thread shares the thread's queue. So
// the thread keeps one record: which broker owes it the answer to its latest
// request (late_replies_win32.h fences it), and which send, if any, that
// answer belongs to.
//
// The rule for sends: a thread has at most one send whose reply is owed. While
// one is, no client of the thread makes a request (the fence before it would
// drop that reply, and a second send's reply could not be told from the
// first's); a search for brokers or the close of a client, which cannot be
// refused, waits for the reply first and hands it to the send, which ends with
// it when its client finishes it. Portable: the waits are the _win32 files'.
#pragma once

#include <cstdint>

struct SendReply {
    int32_t wParam;
    int32_t lParam;
};

// What became of a send's last request while its reply was owed.
enum class SendFate {
    Owed,       // no one has taken its reply yet
    Answered,   // taken for it: SendReply
    TimedOut,   // its time-out passed while another waited for it
    BrokerGone  // the broker ended before it answered
};

// Why a client may not make a request now.
enum class RequestBar {
    None,
    OwnSend,   // its own send is pending: finish it first
    OtherSend  // another client's send still waits for its reply
};

// One thread's record. Plain data, so that a thread's end has nothing to undo.
class OwedReplies {
public:
    // A request that expects a reply was posted to the broker (its thread,
    // and its process if known, else 0): it owes this thread an answer.
    void Asked(uint32_t brokerThreadId, uint32_t brokerProcessId);
    // The answer to the latest request was taken: brokers answer in order,
    // so none owes this thread anything more.
    void Answered();
    // The broker that may still answer this thread; 0 when none may.
    uint32_t Debtor() const { return m_debtorThread; }
    uint32_t DebtorProcess() const { return m_debtorProcess; }

    // The last request of client's send was posted (after Asked) at postedAtMs
    // (a millisecond tick count, which may wrap); its reply is owed for
    // timeoutMs from then. brokerEnd is what the wait for it watches (the
    // broker's thread), valid until SendOver(client).
    void SendPosted(const void* client, void* brokerEnd, uint32_t postedAtMs, uint32_t timeoutMs);
    // Whether a send's reply is still owed: a fence must wait for it first.
    bool SendReplyOwed() const { return m_sender != nullptr && m_fate == SendFate::Owed; }
    void* SendBrokerEnd() const { return m_brokerEnd; }
    // How much longer, at nowMs, the owed reply is waited for; 0 once the
    // send's time-out has passed.
    uint32_t SendWaitLeftMs(uint32_t nowMs) const;
    // Another took the send's reply off the queue: the send keeps it, and,
    // the reply being the answer to the latest request, nothing is owed.
    void HandToSend(const SendReply& reply);
    // The wait for the send's reply ended without it (TimedOut, BrokerGone).
    // The broker may still owe the thread that reply.
    void SendNotAnswered(SendFate fate);
    // What became of client's send; with Answered, its reply. Owed for a
    // client that has no send here.
    SendFate FateOf(const void* client, SendReply* reply) const;
    // The client has ended its send, or is going: its record goes. Nothing for
    // a client whose send is not the one recorded.
    void SendOver(const void* client);

    // Whether client may make a request now.
    RequestBar BarFor(const void* client) const;

private:
    uint32_t m_debtorThread = 0;
    uint32_t m_debtorProcess = 0;
    const void* m_sender = nullptr;  // the client whose send is recorded
    void* m_brokerEnd = nullptr;
    uint32_t m_postedAtMs = 0;
    uint32_t m_timeoutMs = 0;
    SendFate m_fate = SendFate::Owed;
    SendReply m_reply = {0, 0};
};
