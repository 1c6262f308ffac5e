// A port opened for overlapped I/O, as a broker that is woken by its port
// uses it: the pending one-byte read, the reads that follow it, and writes
// given a bound on a line that stops taking bytes. Virtual line 10.
#include "arrival_watch_win32.h"
#include "dcb_settings.h"
#include "serial_port.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

const char* const PORT = "\\\\.\\COM10";
const char* const FAR_END = "\\\\.\\COM110";
const DWORD ARRIVAL_TIMEOUT_MS = 20000;

class OverlappedPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(Open(port, PORT, PortIo::Overlapped));
        ASSERT_NO_FATAL_FAILURE(Open(device, FAR_END, PortIo::Synchronous));
    }

    static void Open(CSerialPort& which, const char* name, PortIo io)
    {
        try {
            which.OpenPort(name, 115200, NOPARITY, 8, ONESTOPBIT, FLOW_CONTROL_NONE, io);
        } catch (CSerialException* e) {
            const std::string text = e->ErrorText();
            delete e;
            FAIL() << "cannot open " << name << ": " << text;
        }
    }

    // What waits at the port now; an overlapped read of that many returns at once.
    std::string ReadWaiting(CSerialPort& from)
    {
        COMSTAT status = {};
        from.ClearErrors(status);
        std::string bytes(status.cbInQue, '\0');
        if (!bytes.empty()) {
            bytes.resize(from.ReadBytes(&bytes[0], status.cbInQue));
        }
        return bytes;
    }

    // Reads from the device end until count bytes have come or the time-out passes.
    std::string DeviceReads(size_t count)
    {
        std::string got;
        const DWORD start = GetTickCount();
        while (got.size() < count && GetTickCount() - start < ARRIVAL_TIMEOUT_MS) {
            const std::string more = ReadWaiting(device);
            got += more;
            if (more.empty()) {
                Sleep(5);
            }
        }
        return got;
    }

    // What the watch woke for, and everything that waited behind it.
    std::string TakeBurst(ArrivalWatchWin32& watch)
    {
        uint8_t first = 0;
        std::string burst;
        if (watch.Settle(first, ARRIVAL_TIMEOUT_MS)) {
            burst += static_cast<char>(first);
        }
        return burst + ReadWaiting(port);
    }

    CSerialPort port;
    CSerialPort device;
};

TEST_F(OverlappedPort, WatchWakesForABurstAndItsFirstByteComesFirst)
{
    ArrivalWatchWin32 watch(port);
    std::string expected;
    std::string received;
    for (int round = 0; round < 40; ++round) {
        watch.Arm();
        const std::string burst = "burst " + std::to_string(round) + std::string(static_cast<size_t>(round) * 7, '.');
        expected += burst;
        ASSERT_EQ(burst.size(), device.WriteBytes(burst.data(), static_cast<DWORD>(burst.size())));
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(watch.Event(), ARRIVAL_TIMEOUT_MS)) << round;
        EXPECT_TRUE(watch.Ended());
        // The rest of a burst may still be on its way through the line.
        while (received.size() < expected.size()) {
            watch.Arm();
            received += TakeBurst(watch);
        }
    }
    EXPECT_EQ(expected, received);
}

TEST_F(OverlappedPort, SettlingAQuietWatchCancelsItAndThePortReadsOn)
{
    ArrivalWatchWin32 watch(port);
    watch.Arm();
    EXPECT_FALSE(watch.Ended());
    uint8_t byte = 0;
    EXPECT_FALSE(watch.Settle(byte, 0));
    EXPECT_FALSE(watch.Armed());

    // Nothing of the cancelled read lingers: the next byte goes to the next read.
    watch.Arm();
    ASSERT_EQ(1u, device.WriteBytes("Q", 1));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(watch.Event(), ARRIVAL_TIMEOUT_MS));
    ASSERT_TRUE(watch.Settle(byte, 0));
    EXPECT_EQ('Q', byte);
}

TEST_F(OverlappedPort, WriteThatTheLineStopsTakingEndsAtItsBoundWithTheCountWritten)
{
    // Nobody reads the far end, so the line's buffers fill and a write stalls.
    const std::string piece(2048, 'w');
    size_t reported = 0;
    bool timedOut = false;
    DWORD last = 0;
    for (int i = 0; i < 500 && !timedOut; ++i) {
        last = port.WriteBytesWithin(piece.data(), static_cast<DWORD>(piece.size()), 300, timedOut);
        reported += last;
    }
    ASSERT_TRUE(timedOut) << "the line never stopped taking bytes";
    EXPECT_LT(last, piece.size());

    // Every byte reported written reaches the device, and no other.
    EXPECT_EQ(reported, DeviceReads(reported).size());
    Sleep(300);  // a byte more would have had time to come through the line
    EXPECT_EQ("", ReadWaiting(device));
}

}  // namespace
