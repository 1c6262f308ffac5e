// The one owner of a POSIX file descriptor on the Linux side of the bridge
// benchmark: closes it when it goes, moves but never copies.
#pragma once

#include <unistd.h>

class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) : m_fd(fd < 0 ? -1 : fd) {}
    ~OwnedFd() { Reset(); }

    OwnedFd(OwnedFd&& other) noexcept : m_fd(other.Release()) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept
    {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;

    int Get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

    void Reset(int fd = -1)
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
        m_fd = fd < 0 ? -1 : fd;
    }

private:
    int m_fd = -1;
};
