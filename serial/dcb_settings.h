// How OpenPort's codes become DCB fields. Kept apart from the port so every
// code can be tried on a record: a pty under wine cannot hold every field.
#pragma once

#include "port_settings.h"

#include <windows.h>

#include <cstdint>

// OpenPort's flow-control codes. Its parity and stop-bits codes are the DCB's
// own values (NOPARITY ... SPACEPARITY, ONESTOPBIT ... TWOSTOPBITS); the
// settings of port_settings.h carry all three as these numbers, which
// dcb_settings.cpp checks at compile time.
const uint32_t FLOW_CONTROL_NONE = 0;
const uint32_t FLOW_CONTROL_CTS_RTS = 1;
const uint32_t FLOW_CONTROL_CTS_DTR = 2;
const uint32_t FLOW_CONTROL_DSR_RTS = 3;
const uint32_t FLOW_CONTROL_DSR_DTR = 4;
const uint32_t FLOW_CONTROL_XON_XOFF = 5;

// Sets on dcb, as the driver reported it, the fields the codes name and
// nothing else. The baud rate is stored bit for bit. A parity code above
// SPACEPARITY, a stop-bits code above TWOSTOPBITS or a flow-control code
// above FLOW_CONTROL_XON_XOFF leaves its fields as they were. Whatever the
// codes, DSR no longer gates reception (fDsrSensitivity is cleared), and
// fParity is never touched: whether parity is checked stays the driver's.
void ApplyPortSettings(DCB& dcb, int32_t baud, uint32_t parityCode, uint8_t dataBits,
                       uint32_t stopBitsCode, uint32_t flowControlCode);

// The flow-control code whose fields dcb holds, as ApplyPortSettings sets
// them (the handshake modes of DTR and RTS, the CTS and DSR flow, XON/XOFF
// both ways); FLOW_CONTROL_UNKNOWN when they match no code's.
const uint32_t FLOW_CONTROL_UNKNOWN = 0xFFFFFFFFu;
uint32_t FlowControlCodeOf(const DCB& dcb);

// DTR and RTS as held from the open: as the driver had them, or held
// off or on. A line the flow control drives (its handshake mode) is the flow
// control's; callers check that no state is asked of it.
struct ControlLines {
    ControlLine dtr = ControlLine::Driver;
    ControlLine rts = ControlLine::Driver;
};

// Sets fDtrControl and fRtsControl for the lines held (Off or On); nothing
// else, whatever another code says.
void ApplyControlLines(DCB& dcb, const ControlLines& lines);
