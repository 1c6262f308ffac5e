#include "push_link.h"

#include <cassert>

namespace {

// How long a pending read is given to take a byte that the driver already
// counts as waiting. It takes about a tenth of a millisecond; the rest is
// room for a loaded machine, and only a read that never comes costs it.
const uint32_t SETTLE_WAIT_MS = 100;

}  // namespace

PushLink::PushLink(SerialLink& port, ArrivalWatch& watch) : m_port(port), m_watch(watch) {}

bool PushLink::Arm()
{
    // A byte in hand goes out in the poll that took it; the watch would
    // otherwise take a later byte ahead of it.
    assert(!m_haveByte);
    m_ended = false;
    PortError error;
    if (m_watch.Arm(error)) {
        return true;
    }
    LogPortError("ArmWatch", error);
    return false;
}

bool PushLink::ReadOn(int32_t lastPolled)
{
    if (lastPolled <= 0 || m_watch.Armed() || m_haveByte) {
        return false;
    }
    int32_t waiting = 0;
    PortError error;
    // A failure to count is the next poll's to log, after a message or a wake-up.
    return m_port.BytesWaiting(waiting, error) && waiting > 0;
}

WatchNews PushLink::TakeNews()
{
    const WatchNews news = m_news;
    m_news = WatchNews::None;
    return news;
}

bool PushLink::BytesWaiting(int32_t& waiting, PortError& error)
{
    waiting = 0;
    if (m_watch.Armed() && !m_haveByte) {
        const bool ended = m_ended || m_watch.Ended();
        if (!ended) {
            if (!m_port.BytesWaiting(waiting, error)) {
                return false;
            }
            if (waiting <= 0) {
                return true;
            }
        }
        // Counted only once the watch is settled: the byte it takes is one
        // of those the driver counted a moment ago.
        if (!SettleWatch(ended, waiting)) {
            return true;
        }
    }
    int32_t counted = 0;
    if (!m_port.BytesWaiting(counted, error)) {
        if (!m_haveByte) {
            return false;
        }
        // The byte in hand still goes out now, alone, and the failure is
        // logged as the poll would have logged it.
        LogPortError("ClearErrors", error);
        counted = 0;
    }
    waiting = counted + (m_haveByte ? 1 : 0);
    return true;
}

bool PushLink::SettleWatch(bool ended, int32_t& waiting)
{
    bool tookByte = false;
    uint8_t byte = 0;
    PortError error;
    m_ended = false;
    const bool settled = ended ? m_watch.Collect(tookByte, byte, error)
                               : m_watch.Settle(SETTLE_WAIT_MS, tookByte, byte, error);
    if (!settled) {
        LogPortError("SettleWatch", error);
        // A driver that aborts reads on a line error refuses every read until
        // the error is acknowledged, and asking for the port's errors is what
        // does that. Whether it worked is for the next poll (or the line's
        // keeper) to find out: one line per failure is enough.
        int32_t ignored = 0;
        PortError acknowledgement;
        m_port.BytesWaiting(ignored, acknowledgement);
        m_news = WatchNews::Failed;
        waiting = 0;
        return false;
    }
    if (tookByte) {
        m_byte = byte;
        m_haveByte = true;
        m_news = WatchNews::Byte;
    } else if (ended) {
        m_news = WatchNews::Failed;
    }
    return true;
}

bool PushLink::Read(uint8_t* buffer, int32_t count, int32_t& got, PortError& error)
{
    if (m_haveByte && count > 0) {
        buffer[0] = m_byte;
        m_haveByte = false;
        got = 1;
        return true;
    }
    return m_port.Read(buffer, count, got, error);
}

bool PushLink::Write(const uint8_t* buffer, int32_t count, int32_t& written, bool& timedOut,
                     PortError& error)
{
    return m_port.Write(buffer, count, written, timedOut, error);
}
