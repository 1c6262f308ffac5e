// Status blocks on Windows (snapshot_sequence.h): each kind a named block
// mapped whole, made by its one writer and opened read-only by its readers,
// who copy whole snapshots out of it. The broker's block
// "TALVIREN_<port number>_STATUS" (StatusBlock) and a bridge's
// "TALVIREN_<port number>_BRIDGE_<thread id>" (BridgeStatusBlock) are two
// kinds; a later program's block is another, made and read the same way.
#pragma once

#include "bridge_status_area.h"
#include "shared_block_win32.h"
#include "snapshot_sequence.h"
#include "status_area.h"

#include <cstdint>
#include <string>
#include <utility>

// What every kind has alike: the name, the mapping, and how a failure reads.
class StatusMapping {
public:
    const NamedMapping& Mapping() const { return m_mapping; }
    // "cannot open the status block TALVIREN_5_STATUS (error 2)"; empty when mapped.
    std::string Describe() const { return m_mapping.Describe("the status block " + m_name); }

protected:
    StatusMapping() = default;
    StatusMapping(std::string name, NamedMapping mapping) : m_name(std::move(name)), m_mapping(std::move(mapping)) {}

    // The writer's: makes the block, or takes one an earlier writer left under
    // the name, contents unchanged; a reader's: opens one that exists, read-only.
    // A block smaller than size is not mapped.
    static StatusMapping Make(const std::string& name, uint32_t size);
    static StatusMapping OpenForReading(const std::string& name, uint32_t size);

private:
    std::string m_name;
    NamedMapping m_mapping;
};

template <class Block>
class StatusBlockOf : public StatusMapping {
public:
    static StatusBlockOf Create(const std::string& name)
    {
        return StatusBlockOf(Make(name, static_cast<uint32_t>(sizeof(Block))));
    }
    static StatusBlockOf Open(const std::string& name)
    {
        return StatusBlockOf(OpenForReading(name, static_cast<uint32_t>(sizeof(Block))));
    }

    StatusBlockOf() = default;

    // The writer's view, to change between BeginStatusChange and
    // EndStatusChange; null when a step failed. A reader's is read-only: it
    // reads through Read.
    Block* Area() const { return static_cast<Block*>(Mapping().View()); }

    // A reader's copy of the block's current whole snapshot; NotStatus when
    // nothing is mapped.
    SnapshotResult Read(Block& copy) const
    {
        const Block* block = Area();
        return block != nullptr ? ReadStatusSnapshot<Block>(*block, copy) : SnapshotResult::NotStatus;
    }

private:
    explicit StatusBlockOf(StatusMapping mapping) : StatusMapping(std::move(mapping)) {}
};

using StatusBlock = StatusBlockOf<BrokerStatusArea>;
using BridgeStatusBlock = StatusBlockOf<BridgeStatusArea>;

// Now as the status blocks keep times: milliseconds since 1970, UTC.
uint64_t StatusClockMs();
