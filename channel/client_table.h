// The broker's list of registered client threads and their 8-bit tags, and the
// posting of replies and data notifications to them. Everything here runs on the
// broker's one thread; the table is process-global and needs no lock.
//
// Order matters: for a registration the first entry that either holds the tag
// or belongs to the requesting thread decides, and entries keep the order in
// which they were added.
#pragma once

#include "client_platform.h"

#include <cstdint>

const int32_t MAX_CLIENTS = 255;

struct ClientEntry {
    uint32_t ThreadId;  // where replies and notifications go
    uint8_t Tag;
};

struct ClientTable {
    ClientEntry Entries[MAX_CLIENTS];
    int32_t Count;
    // Beside each entry, under StuckClients::TryOncePerBurst: its thread
    // stopped taking notifications (one burst used up every attempt) and has
    // taken none since. Every entry of one thread holds the same value.
    bool Stuck[MAX_CLIENTS];
};

extern ClientTable g_clientTable;

// Installs the platform the table uses; set once at start-up, or by a test.
// Until then no thread counts as alive and every post is refused.
void SetClientPlatform(const ClientPlatform& platform);

// What BroadcastData does with a client whose notifications are refused for
// any reason but its end.
enum class StuckClients {
    // Every burst gets the whole retry rule of PostWithRetry.
    RetryEveryBurst,
    // Once a burst has used up every attempt, the client is tried once a
    // burst, without waiting, until a notification goes through again; the
    // log says when it stops taking them and when it takes them again.
    TryOncePerBurst
};

// Set once at start-up (TryOncePerBurst in push mode), or by a test;
// RetryEveryBurst until then.
void SetStuckClients(StuckClients rule);

// True while the thread runs (a live thread costs a 200 ms wait on Windows).
bool IsThreadAlive(uint32_t threadId);

// Claims the tag (the low 8 bits of value) for the thread. False when the
// deciding entry's tag belongs to another live thread, or when a new entry is
// needed and all MAX_CLIENTS are in use; the table is then unchanged.
bool RegisterClient(uint32_t threadId, uint32_t value);

// The first entry of the thread, or null. Tests no liveness.
const ClientEntry* FindClient(uint32_t threadId);

// The first holder of the tag whose thread still runs, or null. The value is
// compared as 32 bits, so a value above 255 finds nothing. Dead holders met on
// the way are removed.
const ClientEntry* FindLiveTag(uint32_t value);

// Removes the thread's first entry; false when it has none.
bool UnregisterClient(uint32_t threadId);

// Posts a message, retrying every 10 ms up to 100 attempts while the system
// refuses it (a refusal whose code reads 0 included); each refusal is logged.
// A refusal ends the attempts at once, silently, when its code is an invalid
// thread id, or when a look at the thread finds it ended: a system may refuse
// a post to an ended thread with another code. Flushes nothing: when the log
// reaches its reader is the installed platform's business.
bool PostWithRetry(uint32_t threadId, uint32_t message, uint32_t wParam, uint32_t lParam);

// Tells every entry, in table order, of count new bytes at startPos in the
// ring, each under PostWithRetry's rule as SetStuckClients adapts it. A thread
// with two entries is told twice; no entry is removed.
void BroadcastData(int32_t startPos, int32_t count);
