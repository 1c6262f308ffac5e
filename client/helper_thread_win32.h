// Work done on a thread of its own, so that the broker's answers to it reach
// a message queue that nothing else this program asks has ever used.
#pragma once

#include <functional>

// Runs body on a new thread and waits for it to end; throws what body threw.
// Should a broker still owe the thread an answer when body is done (its
// record says so: late_replies_win32.h), the ended thread is kept
// (kept_threads_win32.h), so that its id goes to no new thread while that
// answer may come. Throws ClientError: System when no thread can be started,
// TimedOut when every place for a kept thread is taken.
void RunOnHelperThread(const std::function<void()>& body);
