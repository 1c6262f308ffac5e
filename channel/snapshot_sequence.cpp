#include "snapshot_sequence.h"

#include <atomic>
#include <cstring>

namespace {

// Each try is a copy of some kilobytes, a few microseconds; a writer's
// changes are a handful of stores each, so a reader meets more than a couple
// in a row only if the writer is stuck halfway, which the caller then hears
// as Busy.
const int SNAPSHOT_TRIES = 100;

// The block lives in memory another process writes: every access goes
// through volatile, and the fences order the copy against the sequence. In
// 32-bit words (a block starts on a page, its fields on their own sizes),
// whatever is left over bytewise.
void CopyVolatile(const volatile void* from, void* to, size_t size)
{
    const size_t words = size / sizeof(uint32_t);
    const volatile uint32_t* fromWords = static_cast<const volatile uint32_t*>(from);
    uint8_t* toBytes = static_cast<uint8_t*>(to);
    for (size_t i = 0; i < words; ++i) {
        const uint32_t word = fromWords[i];
        std::memcpy(toBytes + i * sizeof word, &word, sizeof word);
    }
    const volatile uint8_t* fromBytes = static_cast<const volatile uint8_t*>(from);
    for (size_t i = words * sizeof(uint32_t); i < size; ++i) {
        toBytes[i] = fromBytes[i];
    }
}

}  // namespace

void BeginSnapshotChange(StatusHeader& header, uint32_t magic, uint32_t version, uint32_t size)
{
    volatile StatusHeader& shared = header;
    shared.sequence = shared.sequence | 1u;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    shared.magic = magic;
    shared.version = version;
    shared.size = size;
}

void EndSnapshotChange(StatusHeader& header)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    volatile StatusHeader& shared = header;
    shared.sequence = shared.sequence + 1u;
}

SnapshotResult ReadSnapshot(const volatile void* block, void* copy, size_t size, uint32_t magic,
                            uint32_t version)
{
    const volatile StatusHeader& header = *static_cast<const volatile StatusHeader*>(block);
    const StatusHeader& copied = *static_cast<const StatusHeader*>(copy);
    for (int i = 0; i < SNAPSHOT_TRIES; ++i) {
        const uint32_t before = header.sequence;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if ((before & 1u) != 0) {
            continue;
        }
        CopyVolatile(block, copy, size);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (header.sequence != before) {
            continue;
        }
        if (copied.magic != magic || copied.version < version || copied.size < size) {
            return SnapshotResult::NotStatus;
        }
        return SnapshotResult::Whole;
    }
    return SnapshotResult::Busy;
}
