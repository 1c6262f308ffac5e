// The few things the client table needs from the operating system: whether a
// thread still runs, whether it has ended, posting a thread message, and
// sleeping. Kept behind function pointers so the table's rules run and are
// tested without Windows.
#pragma once

#include <cstdint>

// The code that says a thread id no longer names a thread with a queue.
const uint32_t ERROR_CODE_INVALID_THREAD_ID = 1444;

struct ClientPlatform {
    // True while the thread runs. May block (200 ms for a live thread on Windows).
    bool (*threadAlive)(uint32_t threadId);
    // True only on evidence that the thread has ended: no thread of that id
    // can be found, or the one found has already finished. Never waits. A
    // thread that cannot be looked at for another reason (access denied, say)
    // has not ended as far as the table knows.
    bool (*threadEnded)(uint32_t threadId);
    // True when the message was posted. Otherwise false, with error set to the
    // system's code for the refusal; that code may itself be 0, so only the
    // result says whether the message went.
    bool (*postThreadMessage)(uint32_t threadId, uint32_t message, uint32_t wParam,
                              uint32_t lParam, uint32_t& error);
    void (*sleepMs)(uint32_t milliseconds);
};
