#include "child_process_win32.h"
#include "dcb_settings.h"
#include "file_in_place_of_port_win32.h"
#include "serial_exception.h"
#include "serial_port.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

namespace {

// The virtual lines of this test (see serial_tests.cmake), each a port end
// and its far end, where the device is played. From COM10 up a name is a
// device only with the "\\.\" prefix; without it, it is a file name.
const char* const PORT = "COM3";
const char* const PORT_FAR_END = "\\\\.\\COM103";
const char* const OTHER_PORT = "COM4";
const char* const OTHER_PORT_FAR_END = "\\\\.\\COM104";
// Leads to line 77 of the build, which is never started: nothing is there.
const char* const MISSING_PORT = "\\\\.\\COM77";
// Line 29 is never started either; a test puts a plain file in its place.
const int FILE_PORT_NUMBER = 29;

const DWORD ARRIVAL_TIMEOUT_MS = 10000;

void OpenRaw(CSerialPort& port, const char* name)
{
    port.OpenPort(name, 115200, NOPARITY, 8, ONESTOPBIT, FLOW_CONTROL_NONE);
}

// The code of the CSerialException that call throws, or 0 if it throws none.
template <typename Call>
DWORD CodeThrownBy(Call call)
{
    try {
        call();
    } catch (CSerialException* e) {
        const DWORD code = e->m_dwCode;
        delete e;
        return code;
    }
    return 0;
}

bool HandleIsOpen(HANDLE handle)
{
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

// Polls until at least count bytes wait at port, or the time-out passes;
// returns the number waiting at the last look.
DWORD WaitForBytes(CSerialPort& port, DWORD count)
{
    const DWORD start = GetTickCount();
    for (;;) {
        COMSTAT status = {};
        port.ClearErrors(status);
        if (status.cbInQue >= count || GetTickCount() - start >= ARRIVAL_TIMEOUT_MS) {
            return status.cbInQue;
        }
        Sleep(5);
    }
}

// Reads what waits now, never more: a read of bytes that are not there would
// block for good.
std::string ReadWaiting(CSerialPort& port)
{
    COMSTAT status = {};
    port.ClearErrors(status);
    std::string bytes(status.cbInQue, '\0');
    if (!bytes.empty()) {
        bytes.resize(port.ReadBytes(&bytes[0], status.cbInQue));
    }
    return bytes;
}

// Writes bytes at one end and returns what the other end received.
std::string Carry(CSerialPort& from, CSerialPort& to, const std::string& bytes)
{
    const DWORD count = static_cast<DWORD>(bytes.size());
    EXPECT_EQ(count, from.WriteBytes(bytes.data(), count));
    EXPECT_EQ(count, WaitForBytes(to, count));
    return ReadWaiting(to);
}

TEST(SerialPort, OpensByPlainNameAndByDevicePath)
{
    struct Case {
        const char* name;
        DWORD baud;
    };
    const Case cases[] = {{"COM3", 9600}, {"\\\\.\\COM3", 19200}};
    for (const Case& c : cases) {
        CSerialPort port;
        EXPECT_FALSE(port.IsOpen());
        ASSERT_EQ(0u, CodeThrownBy([&] {
                      port.OpenPort(c.name, static_cast<int32_t>(c.baud), NOPARITY, 8, TWOSTOPBITS,
                                    FLOW_CONTROL_NONE);
                  }))
            << c.name;
        ASSERT_TRUE(port.IsOpen()) << c.name;

        // The settings reached the driver. A pty under wine keeps the baud
        // rate and the stop bits; parity and data bits it does not hold.
        DCB dcb = {};
        dcb.DCBlength = sizeof dcb;
        ASSERT_TRUE(GetCommState(port.m_hPort, &dcb)) << c.name;
        EXPECT_EQ(c.baud, dcb.BaudRate) << c.name;
        EXPECT_EQ(TWOSTOPBITS, dcb.StopBits) << c.name;
    }
}

TEST(SerialPort, MissingNameThrowsFileNotFoundAndLeavesNoPortHeld)
{
    CSerialPort fresh;
    EXPECT_EQ(DWORD{ERROR_FILE_NOT_FOUND}, CodeThrownBy([&] { OpenRaw(fresh, MISSING_PORT); }));
    EXPECT_FALSE(fresh.IsOpen());

    // An object that held a port lets it go before trying the new name.
    CSerialPort holder;
    OpenRaw(holder, PORT);
    const HANDLE held = holder.m_hPort;
    EXPECT_EQ(DWORD{ERROR_FILE_NOT_FOUND}, CodeThrownBy([&] { OpenRaw(holder, MISSING_PORT); }));
    EXPECT_FALSE(holder.IsOpen());
    EXPECT_FALSE(HandleIsOpen(held));
}

TEST(SerialPort, PortThatCannotBeConfiguredStaysOpenThroughEveryFailure)
{
    const FileInPlaceOfPort file(FILE_PORT_NUMBER);
    ASSERT_TRUE(file.Made()) << "line " << FILE_PORT_NUMBER << " must not be started for this test";

    CSerialPort port;
    EXPECT_EQ(DWORD{ERROR_INVALID_HANDLE},
              CodeThrownBy([&] { OpenRaw(port, file.PortName().c_str()); }));
    ASSERT_TRUE(port.IsOpen());

    COMSTAT status = {};
    char bytes[2] = {'a', 'b'};
    struct Call {
        const char* name;
        std::function<void()> run;
    };
    const Call calls[] = {
        {"SetQueueSizes", [&] { port.SetQueueSizes(4096, 2048); }},
        {"ClearErrors", [&] { port.ClearErrors(status); }},
    };
    for (const Call& call : calls) {
        EXPECT_EQ(DWORD{ERROR_INVALID_HANDLE}, CodeThrownBy(call.run)) << call.name;
        EXPECT_TRUE(port.IsOpen()) << call.name;
    }
    // Reads and writes need no serial device: they reach the file.
    EXPECT_EQ(2u, port.WriteBytes(bytes, 2));
    EXPECT_EQ(0u, port.ReadBytes(bytes, 2));  // the file ends where the write did
    EXPECT_TRUE(port.IsOpen());
}

TEST(SerialPort, BytesCrossTheLineBothWaysAndAreReportedWaiting)
{
    CSerialPort port;
    CSerialPort device;
    OpenRaw(port, PORT);
    OpenRaw(device, PORT_FAR_END);
    port.SetQueueSizes(4096, 2048);
    ReadWaiting(port);  // anything an earlier test left on the line
    ReadWaiting(device);

    // Raw bytes: the line end, the flow-control characters and 0 pass as they are.
    const std::string toDevice("AT\r\n\x11\x13\0\xFF", 8);
    EXPECT_EQ(toDevice, Carry(port, device, toDevice));
    const std::string toPort("\x00OK\r\n\x13\x11\x80", 8);
    EXPECT_EQ(toPort, Carry(device, port, toPort));

    COMSTAT status = {};
    port.ClearErrors(status);
    EXPECT_EQ(0u, status.cbInQue);  // all read
}

TEST(SerialPort, OpeningAnotherPortReleasesTheFirst)
{
    CSerialPort port;
    CSerialPort newDevice;
    OpenRaw(newDevice, OTHER_PORT_FAR_END);
    OpenRaw(port, PORT);
    const HANDLE first = port.m_hPort;
    OpenRaw(port, OTHER_PORT);
    ReadWaiting(newDevice);

    // The system may hand out the freed handle value again.
    EXPECT_TRUE(port.m_hPort == first || !HandleIsOpen(first));
    EXPECT_EQ("to COM4", Carry(port, newDevice, "to COM4"));
}

bool RunningUnderWine()
{
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != NULL && GetProcAddress(ntdll, "wine_get_version") != NULL;
}

// Sole use rests on the share mode of the open. Windows refuses a second open
// with access denied; wine does not enforce it on a pty and opens the line a
// second time, for real. Either way the holder must keep a working port.
TEST(SerialPort, SecondOpenOfAHeldPortLeavesTheHolderWorking)
{
    CSerialPort holder;
    CSerialPort device;
    OpenRaw(holder, PORT);
    OpenRaw(device, PORT_FAR_END);
    ReadWaiting(device);

    {
        CSerialPort second;
        const DWORD code = CodeThrownBy([&] { OpenRaw(second, PORT); });
        if (RunningUnderWine()) {
            ASSERT_EQ(0u, code);
            ASSERT_TRUE(second.IsOpen());
            EXPECT_EQ("second", Carry(second, device, "second"));
        } else {
            EXPECT_EQ(DWORD{ERROR_ACCESS_DENIED}, code);
            EXPECT_FALSE(second.IsOpen());
        }
    }
    EXPECT_EQ("still mine", Carry(holder, device, "still mine"));
}

TEST(SerialPort, CloseIsHarmlessWhenRepeatedAndTheDestructorCloses)
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    {
        CSerialPort port;
        port.ClosePort();  // never opened
        OpenRaw(port, PORT);
        port.ClosePort();
        EXPECT_FALSE(port.IsOpen());
        port.ClosePort();
        EXPECT_FALSE(port.IsOpen());

        OpenRaw(port, PORT);
        handle = port.m_hPort;
        ASSERT_TRUE(HandleIsOpen(handle));
    }
    EXPECT_FALSE(HandleIsOpen(handle));
}

}  // namespace
