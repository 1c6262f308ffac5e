// The broker's status block on Windows, "TALVIREN_<port number>_STATUS": the
// broker makes it and publishes into it; clients open it read-only.
#pragma once

#include "shared_block_win32.h"
#include "status_area.h"

#include <cstdint>
#include <string>

class StatusBlock {
public:
    // The broker's side: makes the block (or takes one an earlier broker left).
    static StatusBlock Create(int32_t portNumber);
    // A client's side: opens the block of a running broker for reading.
    static StatusBlock Open(int32_t portNumber);

    StatusBlock() = default;

    // Null when a step failed.
    BrokerStatusArea* Area() const { return static_cast<BrokerStatusArea*>(m_mapping.View()); }
    const NamedMapping& Mapping() const { return m_mapping; }
    // "cannot open the status block TALVIREN_5_STATUS (error 2)"; empty when mapped.
    std::string Describe() const { return m_mapping.Describe("the status block " + m_name); }

private:
    StatusBlock(std::string name, NamedMapping mapping);

    std::string m_name;
    NamedMapping m_mapping;
};

// Now as the status block keeps times: milliseconds since 1970, UTC.
uint64_t StatusClockMs();

// The system as the status block asks it: a thread's process and program,
// and the clock above.
StatusSystem Win32StatusSystem();
