// One end of the virtual serial line, opened as a Windows program opens a
// port: the broker's end for the bare baselines, the far end for the device.
#pragma once

#include "owned_handle_win32.h"

#include <cstddef>
#include <cstdint>
#include <string>

class LineEnd {
public:
    // Throws std::runtime_error, with the system's error code, when the end
    // cannot be opened.
    explicit LineEnd(const std::string& name);

    // Writes every byte, however many writes it takes. Throws on failure.
    void Write(const uint8_t* bytes, size_t count);

    // Reads what waits, never more, since a read on a pty blocks until it
    // has all it asked for; 0 when nothing waits. Throws when a read fails.
    size_t ReadWaiting(uint8_t* buffer, size_t size);

    // Throws away whatever an earlier run left on the line: reads until the
    // line has been quiet for 50 ms.
    void Drain();

private:
    OwnedHandle m_handle;
};
