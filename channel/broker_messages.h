// Thread message numbers that clients and the broker exchange. Clients are
// built against these values, so they never change.
#pragma once

#include <cstdint>

const uint32_t WM_BROKER_QUERY = 0x464;       // WM_USER + 100
const uint32_t WM_BROKER_REGISTER = 0x465;    // WM_USER + 101
const uint32_t WM_BROKER_UNREGISTER = 0x466;  // WM_USER + 102
const uint32_t WM_BROKER_SEND = 0x467;        // WM_USER + 103
const uint32_t WM_BROKER_DATA = 0x468;        // WM_USER + 104
const uint32_t WM_BROKER_QUIT = 0x469;        // WM_USER + 105
const uint32_t WM_BROKER_TICK = 0xC0C0;
