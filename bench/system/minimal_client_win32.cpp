#include "minimal_client_win32.h"

#include "bench_setup.h"
#include "broker_protocol.h"
#include "clock_win32.h"
#include "shared_port_area.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

MinimalClient::MinimalClient(const BrokerInfo& broker)
    : m_broker(broker.threadId), m_block(SharedBlock::Open(broker.portNumber))
{
    if (m_block.Area() == nullptr) {
        throw std::runtime_error(m_block.Describe());
    }
}

BurstSource MinimalClient::Bursts(double tickSeconds)
{
    return [this, tickSeconds](std::vector<uint8_t>& bytes) { return Receive(bytes, tickSeconds); };
}

BurstSource MinimalClient::PushedBursts()
{
    return [this](std::vector<uint8_t>& bytes) { return Receive(bytes, 0); };
}

void MinimalClient::Send(const uint8_t* data, size_t size)
{
    SharedPortArea* area = m_block.Area();
    volatile LONG* flag = reinterpret_cast<volatile LONG*>(&area->SendFlag);
    const LONG self = static_cast<LONG>(GetCurrentThreadId());
    for (size_t done = 0; done < size; done += SEND_BUFFER_SIZE) {
        const size_t count = std::min(static_cast<size_t>(SEND_BUFFER_SIZE), size - done);
        ++m_claims;
        if (InterlockedCompareExchange(flag, self, 0) != 0) {
            ++m_claimsFoundHeld;
            while (InterlockedCompareExchange(flag, self, 0) != 0) {
                Sleep(0);
            }
        }
        std::memcpy(area->SendBuffer, data + done, count);
        PostThreadMessageA(m_broker, WM_BROKER_SEND, GetCurrentThreadId(), static_cast<LPARAM>(count));
        MSG msg;
        GetMessageA(&msg, NULL, WM_BROKER_SEND, WM_BROKER_SEND);
    }
}

bool MinimalClient::Receive(std::vector<uint8_t>& bytes, double tickSeconds)
{
    const double start = Seconds();
    double lastTick = start - tickSeconds;
    for (;;) {
        MSG msg;
        if (PeekMessageA(&msg, NULL, WM_BROKER_DATA, WM_BROKER_DATA, PM_REMOVE)) {
            const int32_t at = static_cast<int32_t>(msg.wParam), count = static_cast<int32_t>(msg.lParam);
            bytes.resize(static_cast<size_t>(count));
            CopyFromRing(m_block.Area()->RingData, at, count, bytes.data());
            return true;
        }
        const double now = Seconds();
        const double left = start + BENCH_WAIT_MS / 1000.0 - now;
        if (left <= 0) {
            return false;
        }
        double untilWake = left;
        if (tickSeconds > 0) {
            if (now - lastTick >= tickSeconds) {
                PostThreadMessageA(m_broker, WM_BROKER_TICK, GetCurrentThreadId(), 0);
                lastTick = now;
            }
            untilWake = std::min(left, lastTick + tickSeconds - Seconds());
        }
        const DWORD waitMs = untilWake > 0 ? static_cast<DWORD>(untilWake * 1000.0) + 1 : 0;
        // MWMO_INPUTAVAILABLE: a post that came before the wait wakes it too.
        MsgWaitForMultipleObjectsEx(0, NULL, waitMs, QS_POSTMESSAGE, MWMO_INPUTAVAILABLE);
    }
}
