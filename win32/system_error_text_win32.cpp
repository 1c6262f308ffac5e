#include "system_error_text_win32.h"

#include <windows.h>

#include <memory>

namespace {

struct LocalFreer {
    void operator()(char* text) const { LocalFree(text); }
};

}  // namespace

std::string ErrorCodeText(uint32_t code, const std::string& words)
{
    return "(error " + std::to_string(code) + (words.empty() ? "" : ": " + words) + ")";
}

std::string SystemErrorText(uint32_t code)
{
    char* allocated = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its
    // address through the buffer argument, hence the cast of its address.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        NULL, code, 0, reinterpret_cast<char*>(&allocated), 0, NULL);
    const std::unique_ptr<char, LocalFreer> owned(allocated);
    if (length == 0 || !owned) {
        return std::string();
    }
    std::string text(owned.get(), length);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) {
        text.pop_back();
    }
    return text;
}
