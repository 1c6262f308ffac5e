// Thread messages between the whole-system benchmark and its helpers. They lie
// in WM_APP's range, far from the broker's own numbers.
#pragma once

#include <windows.h>

const UINT BENCH_HELLO = WM_APP + 1;  // peer → parent: wParam is the peer's thread id
const UINT BENCH_PING = WM_APP + 2;   // both ways: wParam is the thread to answer
const UINT BENCH_STOP = WM_APP + 3;   // ends a peer or a listening client thread
const UINT BENCH_ARRIVED = WM_APP + 4;  // peer woken by its port → parent: lParam is the bytes it read
