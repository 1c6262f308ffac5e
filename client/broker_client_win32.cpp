#include "broker_client.h"
#include "broker_messages.h"
#include "broker_messaging_win32.h"
#include "send_split.h"
#include "shared_port_area.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace {

SharedPortArea* AreaOf(void* view)
{
    return static_cast<SharedPortArea*>(view);
}

}  // namespace

BrokerClient::BrokerClient(uint32_t brokerThreadId, const ClientOptions& options)
    : BrokerClient(ProbeBroker(brokerThreadId, options.replyTimeoutMs), options)
{
}

BrokerClient::BrokerClient(const BrokerInfo& broker, const ClientOptions& options)
    : m_options(options), m_broker(broker), m_threadId(GetCurrentThreadId())
{
    EnsureMessageQueue();
    m_brokerThread = OpenThread(SYNCHRONIZE, FALSE, m_broker.threadId);
    if (m_brokerThread == NULL || HasEnded(m_brokerThread)) {
        if (m_brokerThread != NULL) {
            CloseHandle(m_brokerThread);
        }
        throw ClientError(ClientErrorKind::BrokerGone, "the broker has ended");
    }

    char name[32];
    SharedAreaName(m_broker.portNumber, name, sizeof name);
    m_mapping = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name);
    if (m_mapping != NULL) {
        m_area = MapViewOfFile(m_mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0,
                               static_cast<SIZE_T>(SHARED_AREA_SIZE));
    }
    if (m_area == NULL) {
        const DWORD error = GetLastError();
        if (m_mapping != NULL) {
            CloseHandle(m_mapping);
        }
        CloseHandle(m_brokerThread);
        throw ClientError(ClientErrorKind::System,
                          std::string("cannot open the broker's shared block ") + name +
                              " (error " + std::to_string(error) + ")");
    }
}

BrokerClient::~BrokerClient()
{
    if (m_registered) {
        try {
            Unregister();
        } catch (const ClientError&) {
            // the broker has gone or is stuck: nothing left to give back
        }
    }
    UnmapViewOfFile(m_area);
    CloseHandle(m_mapping);
    CloseHandle(m_brokerThread);
}

void BrokerClient::ThrowIfBrokerEnded() const
{
    if (HasEnded(m_brokerThread)) {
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
                          " (error " + std::to_string(error) + ")");
}

BrokerClient::Reply BrokerClient::Request(uint32_t message, int32_t argument, const char* what)
{
    DropStaleReplies(message);
    Post(message, argument);
    MSG reply;
    switch (WaitForReply(message, static_cast<HANDLE>(m_brokerThread), m_options.replyTimeoutMs,
                         reply)) {
    case ReplyWait::Replied:
        return Reply{WireValue(reply.wParam), WireValue(reply.lParam)};
    case ReplyWait::BrokerEnded:
        throw ClientError(ClientErrorKind::BrokerGone,
                          std::string("the broker ended before it answered the ") + what);
    case ReplyWait::TimedOut:
        break;
    }
    throw ClientError(ClientErrorKind::TimedOut,
                      std::string("the broker did not answer the ") + what +
                          " within " + std::to_string(m_options.replyTimeoutMs) + " ms");
}

bool BrokerClient::IsTagTaken(uint8_t tag)
{
    const Reply reply = Request(WM_BROKER_QUERY, tag, "query");
    return (static_cast<uint32_t>(reply.wParam) & 0x10000u) != 0;
}

void BrokerClient::Register(uint8_t tag)
{
    if (!m_registered) {
        // Notifications from an earlier registration are not part of this one.
        DropQueued(WM_BROKER_DATA);
        m_reader.Reset();
    }
    const Reply reply = Request(WM_BROKER_REGISTER, tag, "registration");
    if (reply.wParam == 0 && reply.lParam == 0) {
        throw ClientError(ClientErrorKind::Refused,
                          "tag " + std::to_string(tag) + " is taken by another client that is still running");
    }
    m_registered = true;
    m_tag = tag;
}

void BrokerClient::Unregister()
{
    // Whatever the reply, the broker has handled the request once it replies.
    Request(WM_BROKER_UNREGISTER, m_tag, "unregistration");
    m_registered = false;
}

void BrokerClient::ClaimSendBuffer()
{
    volatile LONG* flag = reinterpret_cast<volatile LONG*>(&AreaOf(m_area)->SendFlag);
    const LONG self = static_cast<LONG>(m_threadId);
    const DWORD start = GetTickCount();
    for (;;) {
        const LONG holder = InterlockedCompareExchange(flag, self, 0);
        if (holder == 0) {
            return;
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

void BrokerClient::Send(const void* data, size_t size)
{
    if (!m_registered) {
        throw ClientError(ClientErrorKind::NotRegistered,
                          "register a tag first: the broker ignores sends from unregistered clients");
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (const SendRequest& request : SplitIntoRequests(size)) {
        ClaimSendBuffer();
        std::memcpy(AreaOf(m_area)->SendBuffer, bytes + request.offset,
                    static_cast<size_t>(request.count));
        // The broker clears SendFlag once it has handled the request; until
        // then the buffer is ours, whatever happens to the reply.
        const Reply reply = Request(WM_BROKER_SEND, request.count, "send request");
        if (reply.wParam != request.count || reply.lParam != request.count) {
            throw ClientError(ClientErrorKind::BadReply,
                              "the broker answered a send of " + std::to_string(request.count) +
                                  " bytes with (" + std::to_string(reply.wParam) + ", " +
                                  std::to_string(reply.lParam) + ")");
        }
    }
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
    for (;;) {
        // Every notification already queued counts when judging how far the
        // broker has written past the oldest one.
        DrainDataNotifications();
        if (m_reader.HasPending()) {
            burst = m_reader.ReadNext(AreaOf(m_area)->RingData, [this]() { return WritePos(); });
            return true;
        }
        ThrowIfBrokerEnded();
        const DWORD now = GetTickCount();
        if (now - start >= timeoutMs) {
            return false;
        }
        if (now - lastTick >= m_options.tickIntervalMs) {
            Tick();
            lastTick = now;
        }
        const DWORD untilTick = m_options.tickIntervalMs - (now - lastTick);
        const DWORD untilEnd = timeoutMs - (now - start);
        WaitForPostOrEnd(static_cast<HANDLE>(m_brokerThread), untilTick < untilEnd ? untilTick : untilEnd);
    }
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
    return WaitForSingleObject(static_cast<HANDLE>(m_brokerThread), timeoutMs) != WAIT_TIMEOUT;
}

int32_t BrokerClient::WritePos() const
{
    return *static_cast<const volatile int32_t*>(&AreaOf(m_area)->WritePos);
}
