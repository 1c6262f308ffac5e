#include "soak_device_win32.h"

#include "clock_win32.h"
#include "shared_port_area.h"

#include <vector>

namespace {

const size_t DEVICE_CHUNK = 4096;
// The most bytes the device lets be on their way to the broker (in the line
// and in the port's input queue) at once. The relay between the two ptys
// writes with blocking calls in one thread: were the port's input queue full
// while the broker waits to write a send request, each would wait for the
// other for ever. Less than the 4095 bytes that queue takes, so the relay
// always gets rid of what it read.
const int32_t LINE_WINDOW = 3072;
const DWORD DEVICE_QUIET_MS = 1000;
// How often the device offers bytes to a line that is gone.
const DWORD OFFER_INTERVAL_MS = 10;

}  // namespace

void Device::StartWriting(const ReaderGate* gate, const SharedPortArea* area, int32_t ringBase)
{
    m_gate = gate;
    m_area = area;
    m_ringBase = ringBase;
    m_writer = std::thread(&Device::Write, this);
}

size_t Device::WriteTail(size_t maxBytes)
{
    const uint64_t sent = m_sent;
    const size_t room = RoomOnTheLine(sent);
    const size_t size = room < maxBytes ? room : maxBytes;
    std::vector<uint8_t> tail(size);
    FillPattern(sent, tail.data(), size);
    DWORD written = 0;
    if (size == 0 || !WriteFile(m_handle.Get(), tail.data(), static_cast<DWORD>(size), &written, NULL)) {
        m_writeError = size == 0 ? ERROR_NOT_READY : GetLastError();
        return 0;
    }
    m_sent = sent + written;
    return written;
}

bool Device::Stop(std::atomic<bool>& stop, const std::atomic<bool>& done, std::thread& thread, DWORD timeoutMs)
{
    stop = true;
    const DWORD start = GetTickCount();
    while (!done) {
        if (GetTickCount() - start >= timeoutMs) {
            return false;
        }
        Sleep(10);
    }
    thread.join();
    return true;
}

void Device::Write()
{
    std::vector<uint8_t> chunk(DEVICE_CHUNK);
    uint64_t sent = 0;
    while (!m_stopWriting) {
        size_t room = 0;
        if (!WaitForRoom(sent, room)) {
            sent = WhileGone(chunk.data(), chunk.size());
            continue;
        }
        if (m_stopWriting) {
            break;
        }
        const size_t size = room < chunk.size() ? room : chunk.size();
        HoldBackForSlowestReader(sent + size);
        FillPattern(sent, chunk.data(), size);
        if (!WriteChunk(chunk.data(), size, sent)) {
            if (m_writeError != 0) {
                break;
            }
            sent = WhileGone(chunk.data(), chunk.size());
        }
    }
    m_writerDone = true;
}

bool Device::WaitForRoom(uint64_t sent, size_t& room)
{
    int spins = 0;
    for (;;) {
        room = RoomOnTheLine(sent);
        if (room >= DEVICE_CHUNK / 8 || m_stopWriting) {
            return true;
        }
        // A pulled line takes nothing more: the end is gone, or the
        // controller is already handing over the new one.
        const Phase phase = m_phase;
        if (phase == Phase::Returning || phase == Phase::Reading || (phase == Phase::Pulled && EndGone())) {
            return false;
        }
        // The broker reads after every message; yield rather than sleep so
        // the line is topped up soon after.
        if (++spins < 100) {
            SwitchToThread();
        } else {
            Sleep(1);
            spins = 0;
        }
    }
}

bool Device::WriteChunk(const uint8_t* bytes, size_t size, uint64_t& sent)
{
    size_t done = 0;
    while (done < size) {
        DWORD written = 0;
        if (!WriteFile(m_handle.Get(), bytes + done, static_cast<DWORD>(size - done), &written, NULL)) {
            const DWORD error = GetLastError();
            if (m_phase == Phase::Streaming) {
                m_writeError = error;
            }
            return false;
        }
        done += written;
        sent += written;
        m_sent = sent;
    }
    return true;
}

uint64_t Device::WhileGone(uint8_t* buffer, size_t size)
{
    m_writerGone = true;
    // What the device would send next: a write that says it went counts as
    // gone nowhere, since no line is there to take it.
    FillPattern(m_sent, buffer, size);
    while (m_phase == Phase::Pulled && !m_stopWriting) {
        DWORD written = 0;
        const BOOL wrote = WriteFile(m_handle.Get(), buffer, static_cast<DWORD>(size), &written, NULL);
        const DWORD error = wrote ? 0 : GetLastError();
        {
            std::lock_guard<std::mutex> lock(m_outagesMutex);
            ++m_outages.offeredWrites;
            m_outages.offeredBytes += size;
            if (!wrote) {
                ++m_outages.failedWrites;
                m_outages.lastError = error;
            }
        }
        Sleep(OFFER_INTERVAL_MS);
    }
    m_writerParked = true;
    while (m_phase != Phase::Streaming && !m_stopWriting) {
        Sleep(1);
    }
    m_writerGone = false;
    return m_sent;
}

bool Device::EndGone() const
{
    COMSTAT status = {};
    DWORD errors = 0;
    return !ClearCommError(m_handle.Get(), &errors, &status);
}

bool Device::OpenNewEnd(const std::string& name, int32_t baudRate, DWORD timeoutMs, std::string& error)
{
    m_phase = Phase::Returning;
    const DWORD start = GetTickCount();
    while (!((m_writerParked || m_writerDone) && (m_readerParked || m_readerDone))) {
        if (GetTickCount() - start >= timeoutMs) {
            error = std::string("the device's ") + (m_writerParked ? "reader" : "writer") +
                    " went on with the old end of the line";
            return false;
        }
        Sleep(1);
    }
    if (!Open(name, baudRate)) {
        error = "cannot open the new device end " + name + ": error " + std::to_string(GetLastError());
        return false;
    }
    m_frames.LineCut();
    m_readerParked = false;
    m_phase = Phase::Reading;
    return true;
}

void Device::StreamOn()
{
    const uint64_t sent = m_sent;
    const uint64_t taken = sent - static_cast<uint64_t>(OnTheWay(sent));
    {
        std::lock_guard<std::mutex> lock(m_outagesMutex);
        m_outages.lostOnLine += sent - taken;
    }
    m_sent = taken;
    m_writerParked = false;
    m_phase = Phase::Streaming;
}

LineOutages Device::OutagesSoFar() const
{
    std::lock_guard<std::mutex> lock(m_outagesMutex);
    return m_outages;
}

int32_t Device::OnTheWay(uint64_t sent) const
{
    const int32_t writePos = *static_cast<const volatile int32_t*>(&m_area->WritePos);
    const int32_t whenAllTaken = WireRingAdvance(m_ringBase, static_cast<int64_t>(sent));
    return WireRingDistance(writePos, whenAllTaken);
}

size_t Device::RoomOnTheLine(uint64_t sent) const
{
    const int32_t onTheWay = OnTheWay(sent);
    return onTheWay >= LINE_WINDOW ? 0 : static_cast<size_t>(LINE_WINDOW - onTheWay);
}

void Device::HoldBackForSlowestReader(uint64_t end)
{
    const double since = Seconds();
    bool held = false;
    while (!m_stopWriting && m_phase == Phase::Streaming) {
        bool behind = false;
        for (int id = 0; id < 256 && !behind; ++id) {
            if (InterlockedCompareExchange(const_cast<volatile LONG*>(&m_gate->active[id]), 0, 0) != 0) {
                const LONG64 consumed =
                    InterlockedCompareExchange64(const_cast<volatile LONG64*>(&m_gate->consumed[id]), 0, 0);
                behind = static_cast<uint64_t>(consumed) + static_cast<uint64_t>(WIRE_RING_SIZE / 2) < end;
            }
        }
        if (!behind) {
            break;
        }
        held = true;
        Sleep(1);
    }
    if (held) {
        m_heldSeconds = m_heldSeconds + (Seconds() - since);
    }
}

void Device::Read()
{
    std::vector<uint8_t> buffer;
    DWORD lastByte = GetTickCount();
    for (;;) {
        // The controller is handing over the new end: let go of the old one,
        // whether or not it has failed yet.
        if (m_phase == Phase::Returning && !ParkReader()) {
            break;
        }
        COMSTAT status = {};
        DWORD errors = 0;
        if (!ClearCommError(m_handle.Get(), &errors, &status)) {
            if (!ReaderGoesOn(GetLastError())) {
                break;
            }
            continue;
        }
        if (status.cbInQue == 0) {
            if (m_stopReading && GetTickCount() - lastByte >= DEVICE_QUIET_MS) {
                break;
            }
            Sleep(1);
            continue;
        }
        // Comes back at once: with fewer bytes, or none, when a pull has
        // taken what the count found.
        buffer.resize(status.cbInQue);
        DWORD got = 0;
        if (!ReadFile(m_handle.Get(), buffer.data(), status.cbInQue, &got, NULL)) {
            if (!ReaderGoesOn(GetLastError())) {
                break;
            }
            continue;
        }
        m_frames.Feed(buffer.data(), got);
        m_got += got;
        lastByte = GetTickCount();
    }
    m_readerDone = true;
}

bool Device::ReaderGoesOn(DWORD error)
{
    const Phase phase = m_phase;
    if (phase == Phase::Streaming || phase == Phase::Reading) {
        m_readError = error;
        return false;
    }
    return ParkReader();
}

bool Device::ParkReader()
{
    m_readerParked = true;
    while (m_phase == Phase::Pulled || m_phase == Phase::Returning) {
        if (m_stopReading) {
            return false;
        }
        Sleep(1);
    }
    return true;
}
