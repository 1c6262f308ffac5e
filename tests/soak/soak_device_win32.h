// The device at the far end of the soak's line: one thread streams the
// pattern of soak_stream.h, one takes and checks what the clients send. The
// handle is shared: reads never block (only what waits is asked for), so
// neither thread holds up the other.
#pragma once

#include "owned_handle_win32.h"
#include "soak_stream.h"
#include "soak_win32.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

struct SharedPortArea;

class Device {
public:
    // Opens the far end by its device path and sets it as the line's other
    // end must be; false, with GetLastError() set, when it cannot.
    bool Open(const std::string& name, int32_t baudRate);

    void StartReading() { m_reader = std::thread(&Device::Read, this); }
    // ringBase: WritePos before the first byte; the device tells from
    // WritePos how much of what it sent the broker has taken.
    void StartWriting(const ReaderGate* gate, const SharedPortArea* area, int32_t ringBase);

    // Stops streaming; false if the last write did not end within the time-out.
    bool StopWriting(DWORD timeoutMs) { return Stop(m_stopWriting, m_writerDone, m_writer, timeoutMs); }

    // Stops taking bytes once the line has been quiet for a while.
    bool StopReading(DWORD timeoutMs) { return Stop(m_stopReading, m_readerDone, m_reader, timeoutMs); }

    // After StopWriting, with nobody sending or ticking any more: the stream's
    // next bytes, as many as fit the window (at most maxBytes), in one write.
    // They reach the clients only if the broker reads its port unasked.
    // Returns how many were written; 0 when the write failed (WriteError).
    size_t WriteTail(size_t maxBytes);

    uint64_t Sent() const { return m_sent; }
    // How long the device waited for a slow reader in all.
    double HeldSeconds() const { return m_heldSeconds; }
    uint64_t Got() const { return m_got; }
    DWORD WriteError() const { return m_writeError; }
    DWORD ReadError() const { return m_readError; }
    const FrameChecker& Frames() const { return m_frames; }  // after StopReading

private:
    // A thread stuck in a system call cannot be joined; the caller gives up on
    // it instead of waiting for ever.
    static bool Stop(std::atomic<bool>& stop, const std::atomic<bool>& done, std::thread& thread, DWORD timeoutMs);

    void Write();
    // What may still be sent without more than the window on its way.
    size_t RoomOnTheLine(uint64_t sent) const;
    void HoldBackForSlowestReader(uint64_t end);
    void Read();

    OwnedHandle m_handle;
    std::thread m_writer;
    std::thread m_reader;
    std::atomic<bool> m_stopWriting{false};
    std::atomic<bool> m_stopReading{false};
    std::atomic<bool> m_writerDone{false};
    std::atomic<bool> m_readerDone{false};
    std::atomic<uint64_t> m_sent{0};
    std::atomic<uint64_t> m_got{0};
    std::atomic<DWORD> m_writeError{0};
    std::atomic<DWORD> m_readError{0};
    std::atomic<double> m_heldSeconds{0};
    const ReaderGate* m_gate = nullptr;
    const SharedPortArea* m_area = nullptr;
    int32_t m_ringBase = 0;
    FrameChecker m_frames;
};
