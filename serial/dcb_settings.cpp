#include "dcb_settings.h"

// The line settings cross processes and reach OpenPort as these numbers: a
// code renumbered on either side must stop the build, not set another line.
static_assert(static_cast<int>(Parity::None) == NOPARITY, "parity none");
static_assert(static_cast<int>(Parity::Odd) == ODDPARITY, "parity odd");
static_assert(static_cast<int>(Parity::Even) == EVENPARITY, "parity even");
static_assert(static_cast<int>(Parity::Mark) == MARKPARITY, "parity mark");
static_assert(static_cast<int>(Parity::Space) == SPACEPARITY, "parity space");
static_assert(static_cast<int>(StopBits::One) == ONESTOPBIT, "one stop bit");
static_assert(static_cast<int>(StopBits::OneAndHalf) == ONE5STOPBITS, "one and a half stop bits");
static_assert(static_cast<int>(StopBits::Two) == TWOSTOPBITS, "two stop bits");
static_assert(static_cast<uint32_t>(FlowControl::None) == FLOW_CONTROL_NONE, "flow none");
static_assert(static_cast<uint32_t>(FlowControl::CtsRts) == FLOW_CONTROL_CTS_RTS, "flow CTS/RTS");
static_assert(static_cast<uint32_t>(FlowControl::CtsDtr) == FLOW_CONTROL_CTS_DTR, "flow CTS/DTR");
static_assert(static_cast<uint32_t>(FlowControl::DsrRts) == FLOW_CONTROL_DSR_RTS, "flow DSR/RTS");
static_assert(static_cast<uint32_t>(FlowControl::DsrDtr) == FLOW_CONTROL_DSR_DTR, "flow DSR/DTR");
static_assert(static_cast<uint32_t>(FlowControl::XonXoff) == FLOW_CONTROL_XON_XOFF, "flow XON/XOFF");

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
static_assert(sizeof FLOW_CONTROL_ROWS / sizeof FLOW_CONTROL_ROWS[0] == FLOW_CONTROL_XON_XOFF + 1,
              "a row for every flow-control code");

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
    if (lines.dtr == ControlLine::Off || lines.dtr == ControlLine::On) {
        dcb.fDtrControl = lines.dtr == ControlLine::On ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    }
    if (lines.rts == ControlLine::Off || lines.rts == ControlLine::On) {
        dcb.fRtsControl = lines.rts == ControlLine::On ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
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
