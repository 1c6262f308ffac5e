#include "broker_session_win32.h"

#include "broker_protocol.h"
#include "shared_block_win32.h"
#include "shared_port_area.h"
#include "unix_side_win32.h"

#include <algorithm>
#include <cstring>
#include <memory>

bool BrokerSession::Start(const std::string& arguments)
{
    if (!m_process.Start(ExeDir() + "port_broker.exe " + arguments)) {
        return false;
    }
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < E2E_TIMEOUT_MS) {
        if (m_process.Output().find("Open ComPort=") != std::string::npos || m_process.Wait(0)) {
            break;
        }
        Sleep(5);
    }
    return true;
}

bool BrokerSession::WaitForExit(DWORD* exitCode, DWORD timeoutMs)
{
    if (!m_process.Wait(timeoutMs)) {
        return false;
    }
    *exitCode = m_process.ExitCode();
    return true;
}

bool BrokerSession::Post(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    const DWORD start = GetTickCount();
    while (!PostThreadMessageA(ThreadId(), message, wParam,
                               static_cast<LPARAM>(static_cast<int32_t>(lParam)))) {
        if (GetTickCount() - start >= E2E_TIMEOUT_MS) {
            return false;
        }
        Sleep(5);
    }
    return true;
}

ClientThread::ClientThread(int blockPort) : m_thread(&ClientThread::Run, this, blockPort)
{
    m_threadId = m_queue.WaitForId(E2E_TIMEOUT_MS);
}

ClientThread::~ClientThread() { Stop(); }

void ClientThread::Stop()
{
    if (m_thread.joinable()) {
        SetEvent(m_stop.Get());
        m_thread.join();
    }
}

void ClientThread::Run(int blockPort)
{
    const SharedBlock block = blockPort >= 0 ? SharedBlock::Open(blockPort) : SharedBlock();
    const SharedPortArea* area = block.Area();
    m_queue.Announce();
    const HANDLE stop = m_stop.Get();
    MSG msg;
    for (;;) {
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                return;
            }
            Record(msg, area);
        }
        // Anything but a new message (the stop, or a failed wait) ends it.
        if (MsgWaitForMultipleObjects(1, &stop, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0 + 1) {
            return;
        }
    }
}

void ClientThread::Record(const MSG& msg, const SharedPortArea* area)
{
    const Received received = {msg.message, static_cast<uint32_t>(msg.wParam),
                               static_cast<uint32_t>(msg.lParam)};
    // The bytes before the notice: a test that has taken the notice finds
    // them in Bursts(). Read as a client built elsewhere reads them: the ring
    // wraps at 409600.
    if (area != nullptr && msg.message == WM_BROKER_DATA) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (uint32_t i = 0; i < received.lParam; ++i) {
            m_bursts.push_back(area->RingData[(received.wParam + i) % 409600]);
        }
    }
    m_received.Add(received);
}

std::vector<uint8_t> ClientThread::Bursts()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bursts;
}

bool DeviceEnd::Open(const std::string& comName)
{
    m_handle.Reset(CreateFileA(("\\\\.\\" + comName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL,
                               OPEN_EXISTING, 0, NULL));
    return static_cast<bool>(m_handle);
}

bool DeviceEnd::Write(const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(m_handle.Get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                       &written, NULL) ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

BackgroundWrite::BackgroundWrite(DeviceEnd& device, std::vector<std::vector<uint8_t> > pieces,
                                 uint32_t bytesPerSecond)
    : m_done(CreateEventA(NULL, TRUE, FALSE, NULL)),
      m_thread([this, &device, pieces, bytesPerSecond]() {
          m_writerId = GetCurrentThreadId();
          const DWORD start = GetTickCount();
          uint64_t written = 0;
          for (const std::vector<uint8_t>& piece : pieces) {
              // A Finish that gave up on the writer stops it at the next piece.
              if (!m_written) {
                  break;
              }
              // Ahead of the rate: wait until the clock has caught up.
              while (bytesPerSecond != 0 && written * 1000 / bytesPerSecond > GetTickCount() - start) {
                  Sleep(1);
              }
              if (!device.Write(piece)) {
                  m_written = false;
                  break;
              }
              written += piece.size();
          }
          SetEvent(m_done.Get());
      })
{
}

BackgroundWrite::~BackgroundWrite()
{
    Finish(0);
}

bool BackgroundWrite::Finish(DWORD timeoutMs)
{
    if (!m_thread.joinable()) {
        return m_written;
    }
    if (WaitForSingleObject(m_done.Get(), timeoutMs) != WAIT_OBJECT_0) {
        // A line that stopped draining holds a write for good: cancel it, and
        // the next one should the cancel fall between two writes.
        m_written = false;
        const OwnedHandle writer(OpenThread(THREAD_TERMINATE, FALSE, m_writerId));
        for (int attempt = 0; attempt < 100; ++attempt) {
            CancelSynchronousIo(writer.Get());
            if (WaitForSingleObject(m_done.Get(), 100) == WAIT_OBJECT_0) {
                break;
            }
        }
    }
    m_thread.join();
    return m_written;
}

uint8_t PatternByte(uint64_t offset)
{
    return static_cast<uint8_t>((offset * 7) ^ (offset >> 8));
}

std::vector<uint8_t> PatternBytes(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = PatternByte(i);
    }
    return bytes;
}

std::vector<std::vector<uint8_t> > PatternPieces(size_t count, size_t pieceSize)
{
    const std::vector<uint8_t> bytes = PatternBytes(count);
    std::vector<std::vector<uint8_t> > pieces;
    for (size_t at = 0; at < count; at += pieceSize) {
        pieces.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(std::min(count, at + pieceSize)));
    }
    return pieces;
}

std::vector<uint8_t> DeviceEnd::Read(size_t count, DWORD timeoutMs)
{
    std::vector<uint8_t> bytes;
    const DWORD start = GetTickCount();
    while (bytes.size() < count && GetTickCount() - start < timeoutMs) {
        COMSTAT status = {};
        DWORD errors = 0;
        // Never ask for more than waits: a read on a pty blocks until it has all.
        if (!ClearCommError(m_handle.Get(), &errors, &status) || status.cbInQue == 0) {
            Sleep(2);
            continue;
        }
        std::vector<uint8_t> chunk(status.cbInQue);
        DWORD got = 0;
        if (ReadFile(m_handle.Get(), chunk.data(), status.cbInQue, &got, NULL)) {
            bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        }
    }
    return bytes;
}

std::string SystemText(DWORD code)
{
    char* text = NULL;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        NULL, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT), reinterpret_cast<LPSTR>(&text), 0,
        NULL);
    std::string result(text != NULL ? text : "", length);
    LocalFree(text);
    return result;
}

bool WaitForSendFlagClear(const SharedPortArea* area, DWORD timeoutMs)
{
    const volatile int32_t* flag = &area->SendFlag;
    const DWORD start = GetTickCount();
    while (*flag != 0) {
        if (GetTickCount() - start >= timeoutMs) {
            return false;
        }
        Sleep(1);
    }
    return true;
}
