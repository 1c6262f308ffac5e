#include "start_output_win32.h"

#include "client_error.h"
#include "system_error_text_win32.h"

namespace {

// A broker that ends at start writes a few lines; more is never needed.
const DWORD KEPT_BYTES = 16384;
// How long the pipe may take to break once the broker has ended.
const DWORD DRAINED_WITHIN_MS = 2000;

std::string Failure(const std::string& what, DWORD error)
{
    return "cannot open " + what + " " + ErrorCodeText(error, SystemErrorText(error));
}

std::string PipeName()
{
    static LONG made = 0;
    return "\\\\.\\pipe\\port_broker_start_" + std::to_string(GetCurrentProcessId()) + "_" +
           std::to_string(InterlockedIncrement(&made));
}

}  // namespace

StartOutput::StartOutput(const std::string& logPath) : m_logPath(logPath)
{
    SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), NULL, TRUE};
    if (!logPath.empty()) {
        m_brokerEnd.Reset(CreateFileA(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherit, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
        if (!m_brokerEnd) {
            throw ClientError(ClientErrorKind::System, Failure("the log " + logPath, GetLastError()));
        }
        GetFileSizeEx(m_brokerEnd.Get(), &m_logStart);
        return;
    }
    const std::string name = PipeName();
    // One instance, made here first: no other process can take the name's
    // place, or connect in the broker's.
    m_pipe.Reset(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                  PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                                  KEPT_BYTES, 0, NULL));
    if (m_pipe) {
        m_brokerEnd.Reset(
            CreateFileA(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    }
    if (!m_brokerEnd) {
        throw ClientError(ClientErrorKind::System, Failure("a pipe for the broker's output", GetLastError()));
    }
    m_stop.Reset(CreateEventA(NULL, TRUE, FALSE, NULL));
    if (m_stop) {
        m_reader.Reset(CreateThread(NULL, 0, Drain, this, 0, NULL));
    }
    if (!m_reader) {
        throw ClientError(ClientErrorKind::System, "cannot start a thread " + ErrorCodeText(GetLastError()));
    }
}

StartOutput::~StartOutput()
{
    StopDraining();
}

DWORD WINAPI StartOutput::Drain(LPVOID self)
{
    StartOutput& output = *static_cast<StartOutput*>(self);
    OwnedHandle done(CreateEventA(NULL, TRUE, FALSE, NULL));
    char buffer[4096];
    while (done) {
        OVERLAPPED read = {};
        read.hEvent = done.Get();
        if (!ReadFile(output.m_pipe.Get(), buffer, sizeof buffer, NULL, &read) && GetLastError() != ERROR_IO_PENDING) {
            break;  // the broker's end is closed: it has ended
        }
        const HANDLE waits[] = {done.Get(), output.m_stop.Get()};
        DWORD got = 0;
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
            // The read must be over before its buffer and event go.
            CancelIo(output.m_pipe.Get());
            GetOverlappedResult(output.m_pipe.Get(), &read, &got, TRUE);
            break;
        }
        if (!GetOverlappedResult(output.m_pipe.Get(), &read, &got, FALSE)) {
            break;
        }
        const size_t room = KEPT_BYTES - output.m_drained.size();
        output.m_drained.append(buffer, got < room ? got : room);
    }
    return 0;
}

void StartOutput::StopDraining()
{
    if (m_reader) {
        SetEvent(m_stop.Get());
        WaitForSingleObject(m_reader.Get(), INFINITE);
        m_reader.Reset();
    }
    m_pipe.Reset();
}

std::string StartOutput::Written()
{
    if (m_logPath.empty()) {
        // The broker has ended: the pipe breaks once its last write is read.
        if (m_reader && WaitForSingleObject(m_reader.Get(), DRAINED_WITHIN_MS) == WAIT_OBJECT_0) {
            m_reader.Reset();
        }
        StopDraining();
        return m_drained;
    }
    OwnedHandle log(CreateFileA(m_logPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
    std::string text(KEPT_BYTES, '\0');
    DWORD got = 0;
    if (!log || !SetFilePointerEx(log.Get(), m_logStart, NULL, FILE_BEGIN) ||
        !ReadFile(log.Get(), &text[0], KEPT_BYTES, &got, NULL)) {
        return std::string();
    }
    text.resize(got);
    return text;
}
