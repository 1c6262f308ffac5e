#include "soak_device_end_win32.h"

namespace {

// ReadIntervalTimeout MAXDWORD with both read totals 0: a read returns at
// once with the bytes already received, none if none are. The zero time-outs
// a port starts with would wait for every byte asked for. Writes keep no
// bound: a gone line fails them at once.
const COMMTIMEOUTS READ_WHAT_HAS_ARRIVED = {MAXDWORD, 0, 0, 0, 0};

}  // namespace

bool OpenDeviceEnd(OwnedHandle& handle, const std::string& name, int32_t baudRate)
{
    handle.Reset(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL));
    if (!handle) {
        return false;
    }
    // Frames hold every byte value: none may be taken for flow control or
    // changed on the way.
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(handle.Get(), &dcb)) {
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
    COMMTIMEOUTS timeouts = READ_WHAT_HAS_ARRIVED;
    return SetCommState(handle.Get(), &dcb) && SetCommTimeouts(handle.Get(), &timeouts);
}
