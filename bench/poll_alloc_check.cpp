// Shows that the broker's receive path allocates nothing: PollPort reads a
// 25000-byte burst from a scripted port (three reads, three ring appends, one
// log line, a notification to each of 8 clients, and the counts of a broker
// that publishes its status block) while every malloc,
// calloc, realloc and operator new of the process is counted. Natively only:
// glibc lets a program take over malloc and still reach the real one.
//
// Not a timing, so it may run as a test; it exits 1 when anything allocated.
#include "bench_report.h"
#include "client_platform.h"
#include "client_table.h"
#include "port_poll.h"
#include "serial_link.h"
#include "shared_port_area.h"
#include "status_counting.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);
extern "C" void __libc_free(void* block);

namespace {

std::atomic<bool> g_counting(false);
std::atomic<long> g_allocations(0);

void Note()
{
    if (g_counting.load(std::memory_order_relaxed)) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
}

long g_posts = 0;

bool AnyThreadAlive(uint32_t) { return true; }
bool NoThreadEnded(uint32_t) { return false; }
bool CountPost(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t&)
{
    ++g_posts;
    return true;
}
void NoSleep(uint32_t) {}

// A port with one burst waiting, read in the pieces the broker asks for.
// Made before the counting starts, it allocates nothing afterwards, so every
// allocation counted is the broker's.
class BurstPort : public SerialLink {
public:
    explicit BurstPort(const std::vector<uint8_t>& burst) : m_burst(burst) {}

    // The whole burst waits again.
    void Refill() { m_at = 0; }
    long Reads() const { return m_reads; }

    bool BytesWaiting(int32_t& waiting, PortError&) override
    {
        waiting = static_cast<int32_t>(m_burst.size() - m_at);
        return true;
    }

    bool Read(uint8_t* buffer, int32_t count, int32_t& got, PortError&) override
    {
        ++m_reads;
        const size_t left = m_burst.size() - m_at;
        const size_t size = static_cast<size_t>(count) < left ? static_cast<size_t>(count) : left;
        std::memcpy(buffer, m_burst.data() + m_at, size);
        m_at += size;
        got = static_cast<int32_t>(size);
        return true;
    }

    bool Write(const uint8_t*, int32_t count, int32_t& written, bool& timedOut, PortError&) override
    {
        written = count;
        timedOut = false;
        return true;
    }

private:
    const std::vector<uint8_t>& m_burst;
    size_t m_at = 0;
    long m_reads = 0;
};

}  // namespace

extern "C" void* malloc(size_t size)
{
    Note();
    return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size)
{
    Note();
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, size_t size)
{
    Note();
    return __libc_realloc(block, size);
}
extern "C" void free(void* block) { __libc_free(block); }

void* operator new(size_t size)
{
    Note();
    void* block = __libc_malloc(size != 0 ? size : 1);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { __libc_free(block); }
void operator delete[](void* block) noexcept { __libc_free(block); }
void operator delete(void* block, size_t) noexcept { __libc_free(block); }
void operator delete[](void* block, size_t) noexcept { __libc_free(block); }

int main()
{
    const int CLIENTS = 8;
    const int POLLS = 200;
    const size_t BURST = 25000;

    // The hooks must see an allocation, or a 0 below would prove nothing.
    g_counting = true;
    void* volatile block = std::malloc(16);
    int* volatile number = new int(1);
    std::free(block);
    delete number;
    g_counting = false;
    if (g_allocations.exchange(0) != 2) {
        std::fprintf(stderr, "poll_alloc_check: the allocation hooks are not in effect\n");
        return 2;
    }

    std::unique_ptr<SharedPortArea> area(new SharedPortArea());
    g_sharedArea = area.get();
    // In place before the clients register, so that their entries are there too.
    std::unique_ptr<BrokerStatusArea> status(new BrokerStatusArea());
    StartStatus(*status, 1);
    SetClientPlatform(ClientPlatform{AnyThreadAlive, NoThreadEnded, CountPost, NoSleep});
    for (int i = 0; i < CLIENTS; ++i) {
        RegisterClient(static_cast<uint32_t>(0x1000 + i), static_cast<uint32_t>(i + 1));
    }

    std::vector<uint8_t> burst(BURST);
    for (size_t i = 0; i < BURST; ++i) {
        burst[i] = static_cast<uint8_t>(i * 13u);
    }
    BurstPort port(burst);

    // The log lines go nowhere, written unbuffered as the broker writes them.
    std::fflush(stdout);
    const int savedStdout = dup(1);
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, 1);
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    PollPort(port);  // once beforehand, so that one-time set-up of the C library is not counted
    const long readsBefore = port.Reads();
    for (int poll = 0; poll < POLLS; ++poll) {
        port.Refill();
        g_counting = true;
        PollPort(port);
        g_counting = false;
    }
    const long reads = port.Reads() - readsBefore;

    dup2(savedStdout, 1);
    close(nowhere);
    close(savedStdout);
    const long allocations = g_allocations.load();
    if (status->counts.bursts != static_cast<uint64_t>(POLLS) + 1 ||
        status->counts.clientCount != static_cast<uint32_t>(CLIENTS)) {
        std::fprintf(stderr, "poll_alloc_check: the status block did not count the polls\n");
        return 2;
    }
    std::fprintf(stderr, "poll_alloc_check: %d polls of %zu bytes, %ld reads, %ld notifications, %ld allocations\n",
                 POLLS, BURST, reads, g_posts, allocations);
    ReportRow("allocations in PollPort (native, scripted port, " + std::to_string(POLLS) + " polls of " +
                  std::to_string(BURST) + " bytes, " + std::to_string(CLIENTS) + " clients, status block)",
              std::to_string(allocations), "0", "-", "0", Verdict(allocations == 0));
    return allocations == 0 ? 0 : 1;
}
