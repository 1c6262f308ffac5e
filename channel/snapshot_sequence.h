// Blocks of shared memory that one process publishes and others read (the
// broker's status block, a bridge's): whole snapshots under a sequence
// number, odd while the writer changes the block and even once the change is
// whole. A reader copies the block and takes the copy only when the number
// was even and unchanged across the copy, so it never acts on a half-written
// one. Neither side allocates or makes a system call: a writer may publish
// from its hottest path. Portable.
#pragma once

#include <cstddef>
#include <cstdint>

// The start of every such block. Fields are only ever added at a block's
// end, with a new version and size; a reader takes what its version knows of.
struct StatusHeader {
    uint32_t magic;     // says which kind of block it is
    uint32_t version;
    uint32_t size;      // bytes of the whole block as its writer lays it out
    uint32_t sequence;  // odd while a snapshot is being written
};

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
// magic that is at least size bytes; tries a few times while the writer
// writes.
SnapshotResult ReadSnapshot(const volatile void* block, void* copy, size_t size, uint32_t magic);
