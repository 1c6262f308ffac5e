// Blocks of shared memory that one process publishes and others read (the
// broker's status block, a bridge's, any later program's): whole snapshots
// under a sequence number, odd while the writer changes the block and even
// once the change is whole. A reader copies the block and takes the copy only
// when the number was even and unchanged across the copy, so it never acts on
// a half-written one. Neither side allocates or makes a system call: a writer
// may publish from its hottest path. Portable.
//
// Every kind of block is a struct that starts with a StatusHeader named
// header and says what it is in two constants of its own:
//     static constexpr uint32_t MAGIC = ...;    // which kind of block
//     static constexpr uint32_t VERSION = ...;  // of its layout, from 1
// Its writer changes it only between BeginStatusChange and EndStatusChange,
// and its readers take copies with ReadStatusSnapshot (below); the Windows
// side names and maps it with StatusBlockOf (status_block_win32.h).
#pragma once

#include <cstddef>
#include <cstdint>

// The start of every such block. Fields are only ever added at a block's
// end, with a new version and size, so a reader takes a block of its own
// version or a later one, of its own size or a larger one, and reads what its
// version knows of.
struct StatusHeader {
    uint32_t magic;     // says which kind of block it is
    uint32_t version;
    uint32_t size;      // bytes of the whole block as its writer lays it out
    uint32_t sequence;  // odd while a snapshot is being written
};

static_assert(offsetof(StatusHeader, size) == 8 && offsetof(StatusHeader, sequence) == 12, "header offsets");
static_assert(sizeof(StatusHeader) == 16, "header size");

// The writer's side: every change goes in between a Begin and an End. The
// Begin writes magic, version and size too, so a block is known for what it
// is from its first change on.
void BeginSnapshotChange(StatusHeader& header, uint32_t magic, uint32_t version, uint32_t size);
void EndSnapshotChange(StatusHeader& header);

enum class SnapshotResult {
    Whole,      // copy holds one whole snapshot
    Busy,       // the writer was writing throughout the tries: ask again
    NotStatus   // the block is not one this reader knows (magic, version or size)
};

// The reader's side: copies the size bytes of block (which starts with a
// StatusHeader) into copy, taking only a whole snapshot of a block with this
// magic, at least this version and at least size bytes; tries a few times
// while the writer writes. Whatever else the copy holds is as the writer (or
// anyone else who could write the block) left it: counts are checked against
// the tables they count before use.
SnapshotResult ReadSnapshot(const volatile void* block, void* copy, size_t size, uint32_t magic,
                            uint32_t version);

// The same for a kind of block, as its writers and readers use them.
template <class Block>
void BeginStatusChange(Block& block)
{
    BeginSnapshotChange(block.header, Block::MAGIC, Block::VERSION, static_cast<uint32_t>(sizeof(Block)));
}

template <class Block>
void EndStatusChange(Block& block)
{
    EndSnapshotChange(block.header);
}

template <class Block>
SnapshotResult ReadStatusSnapshot(const volatile Block& block, Block& copy)
{
    return ReadSnapshot(&block, &copy, sizeof(Block), Block::MAGIC, Block::VERSION);
}
