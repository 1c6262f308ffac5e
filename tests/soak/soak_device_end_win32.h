// The device's end of the soak's line, opened as a device at the far end of a
// serial line would set its side.
#pragma once

#include "owned_handle_win32.h"

#include <cstdint>
#include <string>

// Opens the far end by its device path into handle: 8 data bits, no parity,
// one stop bit, no byte taken for flow control or changed on the way, and
// reads that return at once with what has arrived. The device asks only for
// what a count found waiting, yet a pull of the line empties it between the
// count and the read; a read that waited for those bytes would wait on the
// dead line for ever. False, with GetLastError() set, when the end cannot be
// opened or set.
bool OpenDeviceEnd(OwnedHandle& handle, const std::string& name, int32_t baudRate);
