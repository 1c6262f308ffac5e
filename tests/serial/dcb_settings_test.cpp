#include "dcb_settings.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <sstream>
#include <string>

namespace {

// Every field by name, reserved bits included, so a difference shows which
// field moved.
std::string Describe(const DCB& d)
{
    std::ostringstream out;
    out << "DCBlength=" << d.DCBlength << " BaudRate=" << d.BaudRate << " fBinary=" << d.fBinary
        << " fParity=" << d.fParity << " fOutxCtsFlow=" << d.fOutxCtsFlow
        << " fOutxDsrFlow=" << d.fOutxDsrFlow << " fDtrControl=" << d.fDtrControl
        << " fDsrSensitivity=" << d.fDsrSensitivity << " fTXContinueOnXoff=" << d.fTXContinueOnXoff
        << " fOutX=" << d.fOutX << " fInX=" << d.fInX << " fErrorChar=" << d.fErrorChar
        << " fNull=" << d.fNull << " fRtsControl=" << d.fRtsControl
        << " fAbortOnError=" << d.fAbortOnError << " fDummy2=" << d.fDummy2
        << " wReserved=" << d.wReserved << " XonLim=" << d.XonLim << " XoffLim=" << d.XoffLim
        << " ByteSize=" << int{d.ByteSize} << " Parity=" << int{d.Parity}
        << " StopBits=" << int{d.StopBits} << " XonChar=" << int{d.XonChar}
        << " XoffChar=" << int{d.XoffChar} << " ErrorChar=" << int{d.ErrorChar}
        << " EofChar=" << int{d.EofChar} << " EvtChar=" << int{d.EvtChar}
        << " wReserved1=" << d.wReserved1;
    return out.str();
}

// Records as a driver might report them. Between them every flag is seen both
// set and clear and every two-bit control mode differs from the handshake
// value, so any field the transform sets is seen to change at least once.
DCB DriverRecord(unsigned char fill)
{
    DCB d;
    std::memset(&d, fill, sizeof d);
    return d;
}
const unsigned char DRIVER_FILLS[] = {0x00, 0xFF, 0x5A};

const uint32_t OTHER = 0xFFFFFFFFu;  // outside every code table
const int32_t BAUD = -2;              // stored bit for bit: 0xFFFFFFFE
const uint8_t DATA_BITS = 7;

// The flags every flow-control code sets; the line control modes vary by code.
void SetFlowFlags(DCB& d, bool ctsFlow, bool dsrFlow, bool xonXoff)
{
    d.fOutxCtsFlow = ctsFlow ? 1 : 0;
    d.fOutxDsrFlow = dsrFlow ? 1 : 0;
    d.fOutX = xonXoff ? 1 : 0;
    d.fInX = xonXoff ? 1 : 0;
}

struct Case {
    const char* name;
    uint32_t parity;
    uint32_t stopBits;
    uint32_t flowControl;
    void (*expect)(DCB&);  // the fields this case sets, beyond the common ones
};

const Case CASES[] = {
    {"parity none", NOPARITY, OTHER, OTHER, [](DCB& d) { d.Parity = 0; }},
    {"parity odd", ODDPARITY, OTHER, OTHER, [](DCB& d) { d.Parity = 1; }},
    {"parity even", EVENPARITY, OTHER, OTHER, [](DCB& d) { d.Parity = 2; }},
    {"parity mark", MARKPARITY, OTHER, OTHER, [](DCB& d) { d.Parity = 3; }},
    {"parity space", SPACEPARITY, OTHER, OTHER, [](DCB& d) { d.Parity = 4; }},
    {"parity 5", 5, OTHER, OTHER, [](DCB&) {}},
    {"one stop bit", OTHER, ONESTOPBIT, OTHER, [](DCB& d) { d.StopBits = 0; }},
    {"one and a half", OTHER, ONE5STOPBITS, OTHER, [](DCB& d) { d.StopBits = 1; }},
    {"two stop bits", OTHER, TWOSTOPBITS, OTHER, [](DCB& d) { d.StopBits = 2; }},
    {"stop bits 3", OTHER, 3, OTHER, [](DCB&) {}},
    {"flow none", OTHER, OTHER, 0, [](DCB& d) { SetFlowFlags(d, false, false, false); }},
    {"flow CTS/RTS", OTHER, OTHER, 1,
     [](DCB& d) {
         SetFlowFlags(d, true, false, false);
         d.fRtsControl = RTS_CONTROL_HANDSHAKE;
     }},
    {"flow CTS/DTR", OTHER, OTHER, 2,
     [](DCB& d) {
         SetFlowFlags(d, true, false, false);
         d.fDtrControl = DTR_CONTROL_HANDSHAKE;
     }},
    {"flow DSR/RTS", OTHER, OTHER, 3,
     [](DCB& d) {
         SetFlowFlags(d, false, true, false);
         d.fRtsControl = RTS_CONTROL_HANDSHAKE;
     }},
    {"flow DSR/DTR", OTHER, OTHER, 4,
     [](DCB& d) {
         SetFlowFlags(d, false, true, false);
         d.fDtrControl = DTR_CONTROL_HANDSHAKE;
     }},
    {"flow XON/XOFF", OTHER, OTHER, 5,
     [](DCB& d) {
         SetFlowFlags(d, false, false, true);
         d.XonChar = 0x11;
         d.XoffChar = 0x13;
         d.XonLim = 100;
         d.XoffLim = 100;
     }},
    {"flow 6", OTHER, OTHER, 6, [](DCB&) {}},
    {"all other codes", 5, 3, 6, [](DCB&) {}},
};

TEST(ApplyPortSettings, SetsExactlyTheFieldsTheCodesName)
{
    for (const Case& c : CASES) {
        for (const unsigned char fill : DRIVER_FILLS) {
            DCB actual = DriverRecord(fill);
            ApplyPortSettings(actual, BAUD, c.parity, DATA_BITS, c.stopBits, c.flowControl);

            DCB expected = DriverRecord(fill);
            expected.BaudRate = 0xFFFFFFFEu;
            expected.ByteSize = DATA_BITS;
            expected.fDsrSensitivity = 0;
            c.expect(expected);
            EXPECT_EQ(Describe(expected), Describe(actual))
                << c.name << ", driver record filled with " << int{fill};
        }
    }
}

// What a port reads back is taken for the code that sets those fields; a
// record that no code sets (a driver's own mixture) is none of them.
TEST(FlowControlCodeOf, ReadsBackEveryCodeAndNoneForFieldsNoCodeSets)
{
    for (uint32_t code = 0; code <= FLOW_CONTROL_XON_XOFF; ++code) {
        DCB d = DriverRecord(0x00);
        ApplyPortSettings(d, 9600, NOPARITY, 8, ONESTOPBIT, code);
        EXPECT_EQ(code, FlowControlCodeOf(d)) << "code " << code;
    }
    const struct {
        const char* name;
        void (*make)(DCB&);
    } mixtures[] = {
        {"CTS and DSR flow", [](DCB& d) { SetFlowFlags(d, true, true, false); }},
        {"XON out, not in", [](DCB& d) { d.fOutX = 1; }},
        {"CTS flow, no handshake line", [](DCB& d) { SetFlowFlags(d, true, false, false); }},
        {"no flow, DTR handshake", [](DCB& d) { d.fDtrControl = DTR_CONTROL_HANDSHAKE; }},
        {"CTS and XON/XOFF", [](DCB& d) {
             SetFlowFlags(d, true, false, true);
             d.fRtsControl = RTS_CONTROL_HANDSHAKE;
         }},
    };
    for (const auto& mixture : mixtures) {
        DCB d = DriverRecord(0x00);
        mixture.make(d);
        EXPECT_EQ(FLOW_CONTROL_UNKNOWN, FlowControlCodeOf(d)) << mixture.name;
    }
}

TEST(ApplyControlLines, HoldsOnlyTheLinesAskedFor)
{
    const struct {
        ControlLine dtr;
        ControlLine rts;
        int dtrControl;  // -1: as the driver had it
        int rtsControl;
    } cases[] = {
        {ControlLine::Driver, ControlLine::Driver, -1, -1},
        {ControlLine::Off, ControlLine::Driver, DTR_CONTROL_DISABLE, -1},
        {ControlLine::On, ControlLine::Driver, DTR_CONTROL_ENABLE, -1},
        {ControlLine::Driver, ControlLine::Off, -1, RTS_CONTROL_DISABLE},
        {ControlLine::Driver, ControlLine::On, -1, RTS_CONTROL_ENABLE},
        {ControlLine::On, ControlLine::Off, DTR_CONTROL_ENABLE, RTS_CONTROL_DISABLE},
    };
    for (const auto& c : cases) {
        for (const unsigned char fill : DRIVER_FILLS) {
            DCB actual = DriverRecord(fill);
            ControlLines lines;
            lines.dtr = c.dtr;
            lines.rts = c.rts;
            ApplyControlLines(actual, lines);
            DCB expected = DriverRecord(fill);
            if (c.dtrControl >= 0) {
                expected.fDtrControl = static_cast<DWORD>(c.dtrControl) & 3u;
            }
            if (c.rtsControl >= 0) {
                expected.fRtsControl = static_cast<DWORD>(c.rtsControl) & 3u;
            }
            EXPECT_EQ(Describe(expected), Describe(actual)) << "fill " << int{fill};
        }
    }
}

}  // namespace
