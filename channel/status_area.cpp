#include "status_area.h"

#include <atomic>
#include <cstdio>

namespace {

// Each try is a copy of a few dozen bytes; the broker's writes are as short,
// so a reader meets more than a couple in a row only if the broker is stuck
// halfway, which the caller then hears as Busy.
const int SNAPSHOT_TRIES = 100;

// The block lives in memory another process writes: every access goes
// through volatile, and the fences order the copy against the sequence.
void CopyVolatile(const volatile BrokerStatusArea& from, BrokerStatusArea& to)
{
    const volatile uint8_t* source = reinterpret_cast<const volatile uint8_t*>(&from);
    uint8_t* target = reinterpret_cast<uint8_t*>(&to);
    for (size_t i = 0; i < sizeof to; ++i) {
        target[i] = source[i];
    }
}

}  // namespace

bool StatusAreaName(int portNumber, char* name, size_t size)
{
    const int written = std::snprintf(name, size, "TALVIREN_%d_STATUS", portNumber);
    return written > 0 && static_cast<size_t>(written) < size;
}

void SetLineSettings(LineStatus& line, const PortSettings& settings)
{
    line.parity = static_cast<uint8_t>(settings.parity);
    line.dataBits = settings.dataBits;
    line.stopBits = static_cast<uint8_t>(settings.stopBits);
    line.flow = static_cast<uint8_t>(settings.flow);
    line.dtr = static_cast<uint8_t>(settings.dtr);
    line.rts = static_cast<uint8_t>(settings.rts);
}

PortSettings LineSettingsOf(const LineStatus& line)
{
    PortSettings settings;
    settings.parity = static_cast<Parity>(line.parity);
    settings.dataBits = line.dataBits;
    settings.stopBits = static_cast<StopBits>(line.stopBits);
    settings.flow = static_cast<FlowControl>(line.flow);
    settings.dtr = static_cast<ControlLine>(line.dtr);
    settings.rts = static_cast<ControlLine>(line.rts);
    return settings;
}

void PublishLine(BrokerStatusArea& area, const LineStatus& line)
{
    volatile BrokerStatusArea& shared = area;
    const uint32_t sequence = shared.header.sequence;
    shared.header.sequence = sequence | 1u;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    shared.header.magic = STATUS_MAGIC;
    shared.header.version = STATUS_VERSION;
    shared.header.size = sizeof(BrokerStatusArea);
    volatile uint8_t* target = reinterpret_cast<volatile uint8_t*>(&shared.line);
    const uint8_t* source = reinterpret_cast<const uint8_t*>(&line);
    for (size_t i = 0; i < sizeof line; ++i) {
        target[i] = source[i];
    }
    std::atomic_thread_fence(std::memory_order_seq_cst);
    shared.header.sequence = (sequence | 1u) + 1u;
}

SnapshotResult ReadStatusSnapshot(const volatile BrokerStatusArea& area, BrokerStatusArea& copy)
{
    for (int i = 0; i < SNAPSHOT_TRIES; ++i) {
        const uint32_t before = area.header.sequence;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if ((before & 1u) != 0) {
            continue;
        }
        CopyVolatile(area, copy);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (area.header.sequence != before) {
            continue;
        }
        if (copy.header.magic != STATUS_MAGIC || copy.header.version < 1 ||
            copy.header.size < sizeof(BrokerStatusArea)) {
            return SnapshotResult::NotStatus;
        }
        return SnapshotResult::Whole;
    }
    return SnapshotResult::Busy;
}
