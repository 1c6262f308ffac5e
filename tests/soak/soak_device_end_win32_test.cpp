// The device's end of a line pulled between the device's count of the bytes
// waiting there and its read of them: the pull takes the bytes, and the read
// must still come back, or the device's reader stays on the old end.
#include "soak_device_end_win32.h"

#include "broker_session_win32.h"
#include "line_names.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// This test's line alone: it is pulled halfway.
const int LINE = 19;

struct CountedRead {
    HANDLE end;
    DWORD count;
    DWORD got;
};

DWORD WINAPI ReadCounted(void* parameter)
{
    CountedRead* read = static_cast<CountedRead*>(parameter);
    std::vector<uint8_t> buffer(read->count);
    ReadFile(read->end, buffer.data(), read->count, &read->got, NULL);
    return 0;
}

DWORD Waiting(HANDLE end)
{
    COMSTAT status = {};
    DWORD errors = 0;
    return ClearCommError(end, &errors, &status) ? status.cbInQue : 0;
}

TEST(SoakDeviceEnd, ReadOfBytesCountedBeforeAPullComesBack)
{
    OwnedHandle end;
    ASSERT_TRUE(OpenDeviceEnd(end, FarEndComPath(LINE), 115200)) << "error " << GetLastError();
    DeviceEnd port;
    ASSERT_TRUE(port.Open(ComPath(LINE)));
    const std::vector<uint8_t> bytes(100, 0x5a);
    ASSERT_TRUE(port.Write(bytes));
    const DWORD start = GetTickCount();
    while (Waiting(end.Get()) < bytes.size() && GetTickCount() - start < E2E_TIMEOUT_MS) {
        Sleep(2);
    }
    std::unique_ptr<CountedRead> read(new CountedRead{end.Get(), Waiting(end.Get()), 0});
    ASSERT_EQ(bytes.size(), read->count);
    ASSERT_TRUE(StopVirtualLine(LINE));

    // On a thread of its own: a read that waits for bytes the pull took
    // never comes back (under wine it spins on the dead line).
    OwnedHandle reader(CreateThread(NULL, 0, ReadCounted, read.get(), 0, NULL));
    ASSERT_TRUE(reader);
    if (WaitForSingleObject(reader.Get(), E2E_TIMEOUT_MS) != WAIT_OBJECT_0) {
        // The stuck read keeps its end and its record until the process ends.
        end.Release();
        read.release();
        FAIL() << "the read of the bytes counted before the pull never came back";
    }
    EXPECT_EQ(0u, read->got);
    // The device's next count finds the end gone, and lets go of it.
    COMSTAT status = {};
    DWORD errors = 0;
    EXPECT_FALSE(ClearCommError(end.Get(), &errors, &status));
}

}  // namespace
