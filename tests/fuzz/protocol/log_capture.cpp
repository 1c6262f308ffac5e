#include "log_capture.h"

#include "fuzz_failure.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

LogCapture::LogCapture()
{
    int ends[2];
    std::fflush(stdout);
    if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0 ||
        fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK) != 0) {
        Fail(0, "cannot send stdout into a pipe");
    }
    close(ends[1]);
    m_fd = ends[0];
}

const std::string& LogCapture::Take()
{
    std::fflush(stdout);
    m_text.clear();
    for (;;) {
        const ssize_t got = read(m_fd, m_buffer, sizeof m_buffer);
        if (got > 0) {
            m_text.append(m_buffer, static_cast<size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return m_text;
        } else {
            Fail(0, "cannot read the captured log");
        }
    }
}
