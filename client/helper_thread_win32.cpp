#include "helper_thread_win32.h"

#include "client_error.h"
#include "kept_threads_win32.h"
#include "late_replies_win32.h"
#include "owned_handle_win32.h"
#include "system_error_text_win32.h"

#include <windows.h>

#include <exception>
#include <utility>

namespace {

struct HelperWork {
    const std::function<void()>* body;
    std::exception_ptr failure;
    // The broker that owed the thread an answer when body was done, if any.
    uint32_t owingThreadId;
    uint32_t owingProcessId;
};

DWORD WINAPI RunHelper(LPVOID parameter)
{
    HelperWork* work = static_cast<HelperWork*>(parameter);
    try {
        (*work->body)();
    } catch (...) {
        work->failure = std::current_exception();
    }
    const OwedReplies& owed = OwedToThisThread();
    work->owingThreadId = owed.Debtor();
    work->owingProcessId = owed.DebtorProcess();
    return 0;
}

}  // namespace

void RunOnHelperThread(const std::function<void()>& body)
{
    KeepingPlace place;
    HelperWork work = {&body, nullptr, 0, 0};
    OwnedHandle thread(CreateThread(NULL, 0, RunHelper, &work, 0, NULL));
    if (!thread) {
        throw ClientError(ClientErrorKind::System,
                          "cannot start a thread " + ErrorCodeText(GetLastError()));
    }
    // Every body run here is bounded by the time-outs it is given.
    WaitForSingleObject(thread.Get(), INFINITE);
    if (work.owingThreadId != 0) {
        place.Keep(std::move(thread), work.owingThreadId, work.owingProcessId);
    }
    if (work.failure) {
        std::rethrow_exception(work.failure);
    }
}
