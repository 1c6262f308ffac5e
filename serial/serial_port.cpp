#include "serial_port.h"

#include "dcb_settings.h"

static_assert(sizeof(DCB) == 28, "DCB record length");

CSerialPort::CSerialPort() : m_hPort(INVALID_HANDLE_VALUE)
{
}

CSerialPort::~CSerialPort()
{
    ClosePort();
}

void CSerialPort::OpenPort(const char* name, int32_t baud, uint32_t parityCode, uint8_t dataBits,
                           uint32_t stopBitsCode, uint32_t flowControlCode)
{
    ClosePort();
    m_hPort = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (m_hPort == INVALID_HANDLE_VALUE) {
        ThrowSerialException(GetLastError());
    }
    DCB dcb = {};
    dcb.DCBlength = sizeof(DCB);
    if (!GetCommState(m_hPort, &dcb)) {
        ThrowSerialException(GetLastError());
    }
    ApplyPortSettings(dcb, baud, parityCode, dataBits, stopBitsCode, flowControlCode);
    if (!SetCommState(m_hPort, &dcb)) {
        ThrowSerialException(GetLastError());
    }
}

void CSerialPort::SetQueueSizes(DWORD inputQueue, DWORD outputQueue)
{
    if (!SetupComm(m_hPort, inputQueue, outputQueue)) {
        ThrowSerialException(GetLastError());
    }
}

void CSerialPort::ClearErrors(COMSTAT& status)
{
    DWORD errors = 0;
    if (!ClearCommError(m_hPort, &errors, &status)) {
        ThrowSerialException(GetLastError());
    }
}

DWORD CSerialPort::ReadBytes(void* buffer, DWORD count)
{
    DWORD done = 0;
    if (!ReadFile(m_hPort, buffer, count, &done, NULL)) {
        ThrowSerialException(GetLastError());
    }
    return done;
}

DWORD CSerialPort::WriteBytes(const void* buffer, DWORD count)
{
    DWORD done = 0;
    if (!WriteFile(m_hPort, buffer, count, &done, NULL)) {
        ThrowSerialException(GetLastError());
    }
    return done;
}

void CSerialPort::ClosePort()
{
    if (m_hPort != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hPort);
        m_hPort = INVALID_HANDLE_VALUE;
    }
}
