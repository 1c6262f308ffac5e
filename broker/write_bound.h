// How long a write of the broker's may take before it is given up, in push
// mode: a line that stops taking bytes must not hold the broker for ever.
#pragma once

#include <cstdint>

// The time count bytes need on the wire at baudRate (ten bits a byte: start,
// eight data bits, stop), twice over, plus a fixed allowance for the driver
// and the scheduler, in milliseconds. A rate below the slowest standard one
// (110 baud; zero and negative ones included) is taken as that rate, and a
// negative count as none, so the bound is always finite and never INFINITE.
uint32_t WriteBoundMs(int32_t count, int32_t baudRate);
