#include "owed_replies.h"

void OwedReplies::Asked(uint32_t brokerThreadId, uint32_t brokerProcessId)
{
    m_debtorThread = brokerThreadId;
    m_debtorProcess = brokerProcessId;
}

void OwedReplies::Answered()
{
    m_debtorThread = 0;
    m_debtorProcess = 0;
}

void OwedReplies::SendPosted(const void* client, void* brokerEnd, uint32_t postedAtMs, uint32_t timeoutMs)
{
    m_sender = client;
    m_brokerEnd = brokerEnd;
    m_postedAtMs = postedAtMs;
    m_timeoutMs = timeoutMs;
    m_fate = SendFate::Owed;
    m_reply = SendReply{0, 0};
}

uint32_t OwedReplies::SendWaitLeftMs(uint32_t nowMs) const
{
    // Unsigned, so that a tick count that wrapped since the post still
    // gives the time waited.
    const uint32_t waited = nowMs - m_postedAtMs;
    return waited >= m_timeoutMs ? 0 : m_timeoutMs - waited;
}

void OwedReplies::HandToSend(const SendReply& reply)
{
    m_fate = SendFate::Answered;
    m_reply = reply;
    Answered();
}

void OwedReplies::SendNotAnswered(SendFate fate)
{
    m_fate = fate;
}

SendFate OwedReplies::FateOf(const void* client, SendReply* reply) const
{
    if (client == nullptr || client != m_sender) {
        return SendFate::Owed;
    }
    if (m_fate == SendFate::Answered && reply != nullptr) {
        *reply = m_reply;
    }
    return m_fate;
}

void OwedReplies::SendOver(const void* client)
{
    if (client != nullptr && client == m_sender) {
        m_sender = nullptr;
        m_brokerEnd = nullptr;
        m_fate = SendFate::Owed;
    }
}

RequestBar OwedReplies::BarFor(const void* client) const
{
    if (m_sender == nullptr) {
        return RequestBar::None;
    }
    if (m_sender == client) {
        return RequestBar::OwnSend;
    }
    return m_fate == SendFate::Owed ? RequestBar::OtherSend : RequestBar::None;
}
