#include "line_ends.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <termios.h>

namespace {
const size_t READ_CHUNK = 256 * 1024;

[[noreturn]] void ThrowErrno(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Reads what waits on a non-blocking fd into out; -1 at end of stream.
ssize_t ReadNonBlocking(int fd, std::vector<uint8_t>& out, const char* what)
{
    const size_t had = out.size();
    out.resize(had + READ_CHUNK);
    const ssize_t got = read(fd, out.data() + had, READ_CHUNK);
    out.resize(had + (got > 0 ? static_cast<size_t>(got) : 0));
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return 0;
        }
        ThrowErrno(what);
    }
    return got == 0 ? -1 : got;
}

size_t WriteNonBlocking(int fd, const uint8_t* bytes, size_t count, const char* what)
{
    const ssize_t put = write(fd, bytes, count);
    if (put < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return 0;
        }
        ThrowErrno(what);
    }
    return static_cast<size_t>(put);
}
}  // namespace

DeviceEnd::DeviceEnd(const std::string& path)
    : m_fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
{
    if (!m_fd) {
        ThrowErrno("cannot open the device end " + path);
    }
    termios settings{};
    if (tcgetattr(m_fd.Get(), &settings) != 0) {
        ThrowErrno("not a terminal: " + path);
    }
    cfmakeraw(&settings);
    cfsetispeed(&settings, B115200);
    cfsetospeed(&settings, B115200);
    if (tcsetattr(m_fd.Get(), TCSANOW, &settings) != 0) {
        ThrowErrno("cannot set " + path + " raw");
    }
}

size_t DeviceEnd::ReadWaiting(std::vector<uint8_t>& out)
{
    const ssize_t got = ReadNonBlocking(m_fd.Get(), out, "device end read");
    return got > 0 ? static_cast<size_t>(got) : 0;
}

size_t DeviceEnd::WriteSome(const uint8_t* bytes, size_t count)
{
    return WriteNonBlocking(m_fd.Get(), bytes, count, "device end write");
}

void DeviceEnd::WriteAll(const uint8_t* bytes, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const size_t put = WriteSome(bytes + done, count - done);
        done += put;
        if (put == 0) {
            pollfd room{m_fd.Get(), POLLOUT, 0};
            if (poll(&room, 1, 10000) <= 0) {
                throw std::runtime_error("the device end took no byte for 10 s");
            }
        }
    }
}

TcpClient::TcpClient(uint16_t port, bool telnet)
    : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), m_telnet(telnet)
{
    if (!m_fd) {
        ThrowErrno("socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(m_fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ThrowErrno("cannot connect to 127.0.0.1:" + std::to_string(port));
    }
    const int on = 1;
    setsockopt(m_fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const int flags = fcntl(m_fd.Get(), F_GETFL);
    if (flags < 0 || fcntl(m_fd.Get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        ThrowErrno("cannot make the client socket non-blocking");
    }
}

bool TcpClient::ReadWaiting(std::vector<uint8_t>& out)
{
    if (!m_telnet) {
        return ReadNonBlocking(m_fd.Get(), out, "client read") >= 0;
    }
    m_wire.clear();
    const ssize_t got = ReadNonBlocking(m_fd.Get(), m_wire, "client read");
    m_decoder.Decode(m_wire.data(), m_wire.size(), out);
    return got >= 0;
}

size_t TcpClient::WriteSome(const uint8_t* bytes, size_t count)
{
    return WriteNonBlocking(m_fd.Get(), bytes, count, "client write");
}
