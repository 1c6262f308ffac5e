// One serial port, opened for sole use and driven synchronously: no
// overlapped I/O and no time-outs of our own, so reads and writes behave as
// the driver's current time-outs make them.
//
// Every failing call but ClosePort throws a CSerialException* with the code
// GetLastError() gave right after it; the catcher deletes it. Not for use from
// more than one thread.
#pragma once

#include "serial_exception.h"  // what every caller must be ready to catch

#include <windows.h>

#include <cstdint>

class CSerialPort {
public:
    CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;
    // Closes the port if one is open.
    virtual ~CSerialPort();

    // Lets go of any port held, then opens name without sharing and sets baud
    // rate, parity, data bits, stop bits and flow control from the codes (see
    // dcb_settings.h); every other setting stays as the driver had it. The
    // name goes to the system as it is: "COM3" or "\\.\COM3" (from COM10 up
    // only the second form names a device).
    // If the open fails the object holds no port afterwards. If reading or
    // writing the settings fails the port stays open with whatever settings
    // it has, which is how a caller tells "no such port" (IsOpen() false)
    // from "cannot configure it" (IsOpen() true).
    void OpenPort(const char* name, int32_t baud, uint32_t parityCode, uint8_t dataBits,
                  uint32_t stopBitsCode, uint32_t flowControlCode);

    // Asks the driver for queues of these sizes in bytes. It may keep smaller ones.
    void SetQueueSizes(DWORD inputQueue, DWORD outputQueue);

    // Clears the driver's error state and fills status; status.cbInQue is the
    // number of received bytes waiting. The error bits are dropped.
    void ClearErrors(COMSTAT& status);

    // One ReadFile of count bytes; returns how many arrived. With the default
    // time-outs it waits for all count bytes, so ask for no more than
    // ClearErrors reports waiting.
    DWORD ReadBytes(void* buffer, DWORD count);

    // One WriteFile of count bytes; returns how many were written.
    DWORD WriteBytes(const void* buffer, DWORD count);

    // Closes the port if one is open; never throws, and a second call does nothing.
    void ClosePort();

    bool IsOpen() const { return m_hPort != INVALID_HANDLE_VALUE; }

    // INVALID_HANDLE_VALUE whenever no port is open.
    HANDLE m_hPort;
};
