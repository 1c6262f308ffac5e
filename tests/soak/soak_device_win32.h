// The device at the far end of the soak's line: one thread streams the
// pattern of soak_stream.h, one takes and checks what the clients send. The
// handle is shared: reads never wait (they return with what has arrived), so
// neither thread holds up the other, and a pull cannot hold the reader on the
// old end.
//
// When the controller pulls the line, the device goes on until it finds its
// end gone; then it offers the stream's next bytes to the gone line now and
// then (none of them counts as sent, whatever the write says) and takes
// nothing, until the controller hands it the new end. The stream goes on
// from the first byte the broker had not taken when the line went: bytes
// that were still on the line went with it, and are written again.
#pragma once

#include "owned_handle_win32.h"
#include "soak_device_end_win32.h"
#include "soak_report.h"
#include "soak_stream.h"
#include "soak_win32.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct SharedPortArea;

class Device {
public:
    // Opens the far end by its device path (see OpenDeviceEnd); false, with
    // GetLastError() set, when it cannot.
    bool Open(const std::string& name, int32_t baudRate) { return OpenDeviceEnd(m_handle, name, baudRate); }

    void StartReading() { m_reader = std::thread(&Device::Read, this); }
    // ringBase: WritePos before the first byte; the device tells from
    // WritePos how much of what it sent the broker has taken.
    void StartWriting(const ReaderGate* gate, const SharedPortArea* area, int32_t ringBase);

    // Stops streaming; false if the last write did not end within the time-out.
    bool StopWriting(DWORD timeoutMs) { return Stop(m_stopWriting, m_writerDone, m_writer, timeoutMs); }

    // Stops taking bytes once the line has been quiet for a while.
    bool StopReading(DWORD timeoutMs) { return Stop(m_stopReading, m_readerDone, m_reader, timeoutMs); }

    // The line is about to be pulled: a write or read that fails from now on
    // means the line is gone, not a fault.
    void BeginPull() { m_phase = Phase::Pulled; }
    // True once the writer has found its end gone.
    bool FoundGone() const { return m_writerGone; }
    // Once the line exists again: waits (up to timeoutMs) until neither
    // thread uses the old end, opens the new one by name, drops what the pull
    // cut of a frame, and reads on. False, with the reason in error, when any
    // of that fails.
    bool OpenNewEnd(const std::string& name, int32_t baudRate, DWORD timeoutMs, std::string& error);
    // Once the broker has the line back: streams on from the first byte it
    // had not taken when the line went. Bytes written before it was back
    // could have been lost in the opening.
    void StreamOn();

    // After StopWriting, with nobody sending or ticking any more: the stream's
    // next bytes, as many as fit the window (at most maxBytes), in one write.
    // They reach the clients only if the broker reads its port unasked.
    // Returns how many were written; 0 when the write failed (WriteError).
    size_t WriteTail(size_t maxBytes);

    // The stream so far: every byte before this offset is to reach every
    // reader registered throughout.
    uint64_t Sent() const { return m_sent; }
    // What the pulls did at this end (the device's fields of LineOutages).
    LineOutages OutagesSoFar() const;
    // How long the device waited for a slow reader in all.
    double HeldSeconds() const { return m_heldSeconds; }
    uint64_t Got() const { return m_got; }
    DWORD WriteError() const { return m_writeError; }
    DWORD ReadError() const { return m_readError; }
    const FrameChecker& Frames() const { return m_frames; }  // after StopReading

private:
    // Streaming: the line is up. Pulled: the controller has pulled it.
    // Returning: the line exists again and the controller is about to hand
    // over the new end. Reading: the new end is there; the writer waits for
    // the broker to have the line back.
    enum class Phase { Streaming, Pulled, Returning, Reading };

    // A thread stuck in a system call cannot be joined; the caller gives up on
    // it instead of waiting for ever.
    static bool Stop(std::atomic<bool>& stop, const std::atomic<bool>& done, std::thread& thread, DWORD timeoutMs);

    void Write();
    // Waits for room on the line; false once the end has been found gone.
    bool WaitForRoom(uint64_t sent, size_t& room);
    // Writes one chunk whole; false once the end has been found gone.
    bool WriteChunk(const uint8_t* bytes, size_t size, uint64_t& sent);
    // From the moment the writer finds its end gone until the new end is
    // handed over: offers bytes to the gone line; where the stream goes on.
    uint64_t WhileGone(uint8_t* buffer, size_t size);
    bool EndGone() const;
    // What of the stream up to sent the broker has not yet taken, and what
    // may still be sent without more than the window on its way.
    int32_t OnTheWay(uint64_t sent) const;
    size_t RoomOnTheLine(uint64_t sent) const;
    void HoldBackForSlowestReader(uint64_t end);
    void Read();
    // Parks the reader while the line is pulled; false when it is to end.
    bool ParkReader();
    // A failed call of the reader's: a fault while the line is up, the line
    // gone while it is pulled. False when the reader is to end.
    bool ReaderGoesOn(DWORD error);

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
    std::atomic<Phase> m_phase{Phase::Streaming};
    std::atomic<bool> m_writerGone{false};   // the writer found its end gone and offers to it
    std::atomic<bool> m_writerParked{false};
    std::atomic<bool> m_readerParked{false};
    mutable std::mutex m_outagesMutex;
    LineOutages m_outages;
    const ReaderGate* m_gate = nullptr;
    const SharedPortArea* m_area = nullptr;
    int32_t m_ringBase = 0;
    FrameChecker m_frames;
};
