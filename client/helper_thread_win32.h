// Work done on a thread of its own, so that the broker's answers to it reach
// a message queue that nothing else this program asks has ever used.
#pragma once

#include "owned_handle_win32.h"

#include <functional>

// Runs body on a new thread and waits for it to end; throws what body threw,
// or ClientError(System) when no thread can be started. Hands back the ended
// thread's handle: while it is held, the thread's id goes to no other thread,
// so an answer that a broker still owes the ended one fails to post rather
// than reach a newcomer that waits for an answer of its own.
OwnedHandle RunOnHelperThread(const std::function<void()>& body);
