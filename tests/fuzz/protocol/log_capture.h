// The broker's log, read back. The broker logs with printf, so stdout goes
// into a pipe that the checks drain every few kilobytes of log. A step logs
// at most a few kilobytes (failed posts are capped), so the pipe never fills
// while the model's log stays in step; a broker that logged far more would
// block, and the run would end as a time-out.
#pragma once

#include <string>

class LogCapture {
public:
    // Sends stdout into the pipe for the rest of the process.
    LogCapture();

    // What was logged since the last call; valid until the next.
    const std::string& Take();

private:
    int m_fd = -1;
    char m_buffer[1 << 16];
    std::string m_text;
};
