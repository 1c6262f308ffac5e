// The few things the client table needs from the operating system: whether a
// thread still runs, posting a thread message, and sleeping. Kept behind
// function pointers so the table's rules run and are tested without Windows.
#pragma once

#include <cstdint>

// The code that says a thread id no longer names a thread with a queue.
const uint32_t ERROR_CODE_INVALID_THREAD_ID = 1444;

struct ClientPlatform {
    // True while the thread runs. May block (200 ms for a live thread on Windows).
    bool (*threadAlive)(uint32_t threadId);
    // 0 when the message was posted, otherwise the system's error code.
    uint32_t (*postThreadMessage)(uint32_t threadId, uint32_t message, uint32_t wParam,
                                  uint32_t lParam);
    void (*sleepMs)(uint32_t milliseconds);
};

// Installs the platform the table uses; set once at start-up, or by a test.
void SetClientPlatform(const ClientPlatform& platform);
const ClientPlatform& GetClientPlatform();
