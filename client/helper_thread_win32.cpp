#include "helper_thread_win32.h"

#include "client_error.h"
#include "system_error_text_win32.h"

#include <windows.h>

#include <exception>

namespace {

struct HelperWork {
    const std::function<void()>* body;
    std::exception_ptr failure;
};

DWORD WINAPI RunHelper(LPVOID parameter)
{
    HelperWork* work = static_cast<HelperWork*>(parameter);
    try {
        (*work->body)();
    } catch (...) {
        work->failure = std::current_exception();
    }
    return 0;
}

}  // namespace

OwnedHandle RunOnHelperThread(const std::function<void()>& body)
{
    HelperWork work = {&body, nullptr};
    OwnedHandle thread(CreateThread(NULL, 0, RunHelper, &work, 0, NULL));
    if (!thread) {
        throw ClientError(ClientErrorKind::System,
                          "cannot start a thread " + ErrorCodeText(GetLastError()));
    }
    // Every body run here is bounded by the time-outs it is given.
    WaitForSingleObject(thread.Get(), INFINITE);
    if (work.failure) {
        std::rethrow_exception(work.failure);
    }
    return thread;
}
