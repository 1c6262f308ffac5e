#include "dcb_settings.h"

namespace {

const int KEEP = -1;

// One row per flow-control code; KEEP leaves the line's control mode as the
// driver had it.
struct FlowControlRow {
    bool outxCtsFlow;
    bool outxDsrFlow;
    int dtrControl;
    int rtsControl;
    bool xonXoff;
};

const FlowControlRow FLOW_CONTROL_ROWS[] = {
    {false, false, KEEP, KEEP, false},                  // none
    {true, false, KEEP, RTS_CONTROL_HANDSHAKE, false},  // CTS/RTS
    {true, false, DTR_CONTROL_HANDSHAKE, KEEP, false},  // CTS/DTR
    {false, true, KEEP, RTS_CONTROL_HANDSHAKE, false},  // DSR/RTS
    {false, true, DTR_CONTROL_HANDSHAKE, KEEP, false},  // DSR/DTR
    {false, false, KEEP, KEEP, true},                   // XON/XOFF
};

const char XON_CHAR = 0x11;
const char XOFF_CHAR = 0x13;
const WORD XON_XOFF_LIMIT = 100;

void ApplyFlowControl(DCB& dcb, uint32_t code)
{
    if (code >= sizeof FLOW_CONTROL_ROWS / sizeof FLOW_CONTROL_ROWS[0]) {
        return;
    }
    const FlowControlRow& row = FLOW_CONTROL_ROWS[code];
    dcb.fOutxCtsFlow = row.outxCtsFlow ? 1 : 0;
    dcb.fOutxDsrFlow = row.outxDsrFlow ? 1 : 0;
    if (row.dtrControl != KEEP) {
        dcb.fDtrControl = static_cast<DWORD>(row.dtrControl) & 3u;
    }
    if (row.rtsControl != KEEP) {
        dcb.fRtsControl = static_cast<DWORD>(row.rtsControl) & 3u;
    }
    dcb.fOutX = row.xonXoff ? 1 : 0;
    dcb.fInX = row.xonXoff ? 1 : 0;
    if (row.xonXoff) {
        dcb.XonChar = XON_CHAR;
        dcb.XoffChar = XOFF_CHAR;
        dcb.XonLim = XON_XOFF_LIMIT;
        dcb.XoffLim = XON_XOFF_LIMIT;
    }
}

}  // namespace

void ApplyPortSettings(DCB& dcb, int32_t baud, uint32_t parityCode, uint8_t dataBits,
                       uint32_t stopBitsCode, uint32_t flowControlCode)
{
    dcb.BaudRate = static_cast<DWORD>(baud);
    if (parityCode <= SPACEPARITY) {
        dcb.Parity = static_cast<BYTE>(parityCode);
    }
    dcb.ByteSize = dataBits;
    if (stopBitsCode <= TWOSTOPBITS) {
        dcb.StopBits = static_cast<BYTE>(stopBitsCode);
    }
    dcb.fDsrSensitivity = 0;
    ApplyFlowControl(dcb, flowControlCode);
}

void ApplyControlLines(DCB& dcb, const ControlLines& lines)
{
    if (lines.dtr != HeldLine::Kept) {
        dcb.fDtrControl = lines.dtr == HeldLine::On ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    }
    if (lines.rts != HeldLine::Kept) {
        dcb.fRtsControl = lines.rts == HeldLine::On ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    }
}

uint32_t FlowControlCodeOf(const DCB& dcb)
{
    // A line the code keeps is the driver's, but a handshake on it would be
    // another code's.
    const auto lineMatches = [](int rowControl, DWORD control, DWORD handshake) {
        return rowControl == KEEP ? control != handshake : control == static_cast<DWORD>(rowControl);
    };
    for (uint32_t code = 0; code < sizeof FLOW_CONTROL_ROWS / sizeof FLOW_CONTROL_ROWS[0]; ++code) {
        const FlowControlRow& row = FLOW_CONTROL_ROWS[code];
        if ((dcb.fOutxCtsFlow != 0) == row.outxCtsFlow && (dcb.fOutxDsrFlow != 0) == row.outxDsrFlow &&
            (dcb.fOutX != 0) == row.xonXoff && (dcb.fInX != 0) == row.xonXoff &&
            lineMatches(row.dtrControl, dcb.fDtrControl, DTR_CONTROL_HANDSHAKE) &&
            lineMatches(row.rtsControl, dcb.fRtsControl, RTS_CONTROL_HANDSHAKE)) {
            return code;
        }
    }
    return FLOW_CONTROL_UNKNOWN;
}
