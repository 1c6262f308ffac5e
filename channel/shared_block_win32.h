// Named blocks of shared memory on Windows, and the broker's own block among
// them. Every process of the project (broker, client library, tests,
// benchmarks) maps a block through here, so each mapping has one owner that
// unmaps and closes it, and a failure keeps the system's error code.
#pragma once

#include "owned_handle_win32.h"
#include "shared_port_area.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

enum class MappingAccess { Read, ReadWrite };

// Where making a mapping stopped: naming the block (create or open) or
// mapping its view.
enum class MappingFailure { None, Naming, Mapping };

// A named block backed by the paging file, mapped whole into this process.
// Move-only; the view is unmapped and the handle closed when it goes.
class NamedMapping {
public:
    // Makes the block, or takes the one that already has the name unchanged
    // (AlreadyExisted() then tells), and maps size bytes for reading and writing.
    static NamedMapping Create(const std::string& name, uint32_t size);
    // Opens a block that must already exist and maps size bytes of it.
    static NamedMapping Open(const std::string& name, uint32_t size, MappingAccess access);

    // The mapped view, or null when a step failed.
    void* View() const { return m_view.get(); }
    MappingFailure Failure() const { return m_failure; }
    // GetLastError() of the step that failed; 0 when none did.
    uint32_t ErrorCode() const { return m_errorCode; }
    bool AlreadyExisted() const { return m_alreadyExisted; }

    // "cannot open NAME (error N)" style text for a failure, for messages.
    std::string Describe(const std::string& name) const;

private:
    struct Unmapper {
        void operator()(void* view) const { UnmapViewOfFile(view); }
    };

    void Map(DWORD access, uint32_t size);

    OwnedHandle m_mapping;
    std::unique_ptr<void, Unmapper> m_view;  // unmapped before the handle closes
    MappingFailure m_failure = MappingFailure::None;
    uint32_t m_errorCode = 0;
    bool m_alreadyExisted = false;
};

// The block "TALVIREN_<port number>_" of a broker, the whole SHARED_AREA_SIZE.
class SharedBlock {
public:
    // What the broker does at start-up: makes the block or takes the one a
    // client or an earlier broker left, contents unchanged.
    static SharedBlock Create(int32_t portNumber);
    // What a client does: opens the block of a running broker.
    static SharedBlock Open(int32_t portNumber, MappingAccess access = MappingAccess::ReadWrite);

    SharedBlock() = default;

    SharedPortArea* Area() const { return static_cast<SharedPortArea*>(m_mapping.View()); }
    const NamedMapping& Mapping() const { return m_mapping; }
    const std::string& Name() const { return m_name; }
    // "cannot open the shared block TALVIREN_5_ (error 2)"; empty when mapped.
    std::string Describe() const { return m_mapping.Describe("the shared block " + m_name); }

private:
    SharedBlock(std::string name, NamedMapping mapping);

    std::string m_name;
    NamedMapping m_mapping;
};
