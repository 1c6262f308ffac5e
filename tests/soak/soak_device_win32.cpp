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

}  // namespace

bool Device::Open(const std::string& name, int32_t baudRate)
{
    m_handle.Reset(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL));
    if (!m_handle) {
        return false;
    }
    // Frames hold every byte value: none may be taken for flow control
    // or changed on the way.
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(m_handle.Get(), &dcb)) {
        return false;
    }
    dcb.BaudRate = static_cast<DWORD>(baudRate);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    return SetCommState(m_handle.Get(), &dcb) != FALSE;
}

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
    int spins = 0;
    while (!m_stopWriting) {
        const size_t room = RoomOnTheLine(sent);
        if (room < chunk.size() / 8) {
            // The broker reads after every message; yield rather than
            // sleep so the line is topped up soon after.
            if (++spins < 100) {
                SwitchToThread();
            } else {
                Sleep(1);
                spins = 0;
            }
            continue;
        }
        spins = 0;
        const size_t size = room < chunk.size() ? room : chunk.size();
        HoldBackForSlowestReader(sent + size);
        FillPattern(sent, chunk.data(), size);
        size_t done = 0;
        while (done < size) {
            DWORD written = 0;
            if (!WriteFile(m_handle.Get(), chunk.data() + done, static_cast<DWORD>(size - done), &written, NULL)) {
                m_writeError = GetLastError();
                m_writerDone = true;
                return;
            }
            done += written;
            sent += written;
            m_sent = sent;
        }
    }
    m_writerDone = true;
}

size_t Device::RoomOnTheLine(uint64_t sent) const
{
    const int32_t writePos = *static_cast<const volatile int32_t*>(&m_area->WritePos);
    const int32_t whenAllTaken = WireRingAdvance(m_ringBase, static_cast<int64_t>(sent));
    const int32_t onTheWay = WireRingDistance(writePos, whenAllTaken);
    return onTheWay >= LINE_WINDOW ? 0 : static_cast<size_t>(LINE_WINDOW - onTheWay);
}

void Device::HoldBackForSlowestReader(uint64_t end)
{
    const double since = Seconds();
    bool held = false;
    while (!m_stopWriting) {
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
        COMSTAT status = {};
        DWORD errors = 0;
        if (!ClearCommError(m_handle.Get(), &errors, &status)) {
            m_readError = GetLastError();
            break;
        }
        if (status.cbInQue == 0) {
            if (m_stopReading && GetTickCount() - lastByte >= DEVICE_QUIET_MS) {
                break;
            }
            Sleep(1);
            continue;
        }
        buffer.resize(status.cbInQue);
        DWORD got = 0;
        if (!ReadFile(m_handle.Get(), buffer.data(), status.cbInQue, &got, NULL)) {
            m_readError = GetLastError();
            break;
        }
        m_frames.Feed(buffer.data(), got);
        m_got += got;
        lastByte = GetTickCount();
    }
    m_readerDone = true;
}
