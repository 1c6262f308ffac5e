#include "growing_file_win32.h"

#include "owned_handle_win32.h"

#include <windows.h>

namespace {

OwnedHandle OpenShared(const std::string& path)
{
    // The writer holds it open for appending all the while, and may delete it.
    return OwnedHandle(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
}

}  // namespace

uint64_t FileEnd(const std::string& path)
{
    const OwnedHandle file = OpenShared(path);
    LARGE_INTEGER size = {};
    if (!file || !GetFileSizeEx(file.Get(), &size)) {
        return 0;
    }
    return static_cast<uint64_t>(size.QuadPart);
}

bool ReadFileFrom(const std::string& path, uint64_t& at, std::string& text)
{
    const OwnedHandle file = OpenShared(path);
    LARGE_INTEGER offset;
    offset.QuadPart = static_cast<LONGLONG>(at);
    if (!file || !SetFilePointerEx(file.Get(), offset, NULL, FILE_BEGIN)) {
        return false;
    }
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file.Get(), buffer, sizeof buffer, &got, NULL) && got > 0) {
        text.append(buffer, got);
        at += got;
    }
    return true;
}
