// One serial port, opened for sole use. Driven synchronously unless opened
// for overlapped I/O: then a thread can wait for the port and for other
// events at once (see arrival_watch_win32.h), and a write can be given a bound.
// Without time-outs of our own, a synchronous read or write behaves as the
// driver's current time-outs make it.
//
// Every failing call but ClosePort throws a CSerialException* with the code
// GetLastError() gave right after it; the catcher deletes it. Not for use from
// more than one thread.
#pragma once

#include "dcb_settings.h"
#include "owned_handle_win32.h"
#include "serial_exception.h"  // what every caller must be ready to catch

#include <windows.h>

#include <cstdint>

enum class PortIo {
    Synchronous,  // every call waits for the driver, as its time-outs make it
    Overlapped    // reads and writes go through OVERLAPPED records; see OpenPort
};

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
    //
    // With PortIo::Overlapped the handle is opened for overlapped I/O, and
    // before the settings are read the port gets time-outs under which a read
    // returns at once with the bytes that wait, or, when none do, with the
    // first byte to arrive; writes get none. So a port that refuses its
    // settings still wakes its reader. ReadBytes and WriteBytes still wait
    // for their call to finish.
    //
    // lines holds DTR and RTS on or off from the open, where the flow control
    // does not drive them; by default both stay as the driver had them.
    void OpenPort(const char* name, int32_t baud, uint32_t parityCode, uint8_t dataBits,
                  uint32_t stopBitsCode, uint32_t flowControlCode,
                  PortIo io = PortIo::Synchronous, const ControlLines& lines = ControlLines());

    // The settings the driver holds now, which may differ from the ones
    // asked for (a driver that refused them, rounds the rate, or keeps only
    // some of the framing).
    DCB ReadSettings();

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

    // Overlapped ports only: one WriteFile of count bytes that may take at
    // most boundMs. A write still under way then is cancelled, timedOut is
    // set, and the count is what went out before the cancel. Throws for any
    // other failure.
    DWORD WriteBytesWithin(const void* buffer, DWORD count, DWORD boundMs, bool& timedOut);

    // Closes the port if one is open; never throws, and a second call does nothing.
    void ClosePort();

    bool IsOpen() const { return m_hPort != INVALID_HANDLE_VALUE; }
    bool IsOverlapped() const { return m_io == PortIo::Overlapped; }

    // INVALID_HANDLE_VALUE whenever no port is open.
    HANDLE m_hPort;

private:
    // The rest of an overlapped call once it has been started: waits up to
    // waitMs (INFINITE for no bound), cancels it if it is still under way,
    // and returns the bytes it moved; timedOut tells whether it was cancelled.
    DWORD FinishOverlapped(BOOL started, OVERLAPPED& overlapped, DWORD waitMs, bool& timedOut);

    PortIo m_io;
    OwnedHandle m_ioEvent;  // overlapped ports: signalled when ReadBytes' or a write's call ends
};
