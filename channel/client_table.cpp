#include "client_table.h"

#include "broker_protocol.h"
#include "client_platform.h"
#include "status_counting.h"

#include <cstdio>

ClientTable g_clientTable;

namespace {

const int POST_ATTEMPTS = 100;
const uint32_t POST_RETRY_DELAY_MS = 10;

bool NoThreadAlive(uint32_t) { return false; }
bool NothingEnded(uint32_t) { return false; }
bool NoPost(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t& error)
{
    error = ERROR_CODE_INVALID_THREAD_ID;
    return false;
}
void NoSleep(uint32_t) {}

ClientPlatform g_platform = {NoThreadAlive, NothingEnded, NoPost, NoSleep};
StuckClients g_stuckClients = StuckClients::RetryEveryBurst;

void RemoveAt(int32_t index)
{
    for (int32_t i = index; i + 1 < g_clientTable.Count; ++i) {
        g_clientTable.Entries[i] = g_clientTable.Entries[i + 1];
        g_clientTable.Stuck[i] = g_clientTable.Stuck[i + 1];
    }
    --g_clientTable.Count;
    StatusClientRemoved(index);
}

bool IsStuck(uint32_t threadId)
{
    for (int32_t i = 0; i < g_clientTable.Count; ++i) {
        if (g_clientTable.Entries[i].ThreadId == threadId && g_clientTable.Stuck[i]) {
            return true;
        }
    }
    return false;
}

void SetStuck(uint32_t threadId, bool stuck)
{
    for (int32_t i = 0; i < g_clientTable.Count; ++i) {
        if (g_clientTable.Entries[i].ThreadId == threadId) {
            g_clientTable.Stuck[i] = stuck;
            StatusClientState(i, stuck ? CLIENT_STUCK : 0);
        }
    }
}

bool Append(uint32_t threadId, uint8_t tag)
{
    if (g_clientTable.Count >= MAX_CLIENTS) {
        return false;
    }
    // A second entry of a stuck thread is that same stuck thread.
    g_clientTable.Stuck[g_clientTable.Count] = IsStuck(threadId);
    g_clientTable.Entries[g_clientTable.Count].ThreadId = threadId;
    g_clientTable.Entries[g_clientTable.Count].Tag = tag;
    ++g_clientTable.Count;
    StatusClientAdded(threadId, tag);
    if (g_clientTable.Stuck[g_clientTable.Count - 1]) {
        StatusClientState(g_clientTable.Count - 1, CLIENT_STUCK);
    }
    return true;
}

enum class PostResult {
    Posted,
    Gone,     // the thread has ended: no attempt after this one can go through
    Refused,  // for some other reason, with the system's code
};

PostResult PostOnce(uint32_t threadId, uint32_t message, uint32_t wParam, uint32_t lParam,
                    uint32_t& error)
{
    error = 0;
    if (g_platform.postThreadMessage(threadId, message, wParam, lParam, error)) {
        return PostResult::Posted;
    }
    // Windows names an ended thread with a code of its own. Wine refuses a
    // post to one as it refuses a bad parameter (87), a code that proves
    // nothing by itself: a look at the thread decides.
    if (error == ERROR_CODE_INVALID_THREAD_ID || g_platform.threadEnded(threadId)) {
        return PostResult::Gone;
    }
    return PostResult::Refused;
}

// Posted, Gone, or Refused once every attempt has been refused; error is the
// last refusal's code.
PostResult PostWithRetries(uint32_t threadId, uint32_t message, uint32_t wParam, uint32_t lParam,
                           uint32_t& error)
{
    for (int attempt = 0; attempt < POST_ATTEMPTS; ++attempt) {
        const PostResult result = PostOnce(threadId, message, wParam, lParam, error);
        if (result != PostResult::Refused) {
            return result;
        }
        std::printf("PostThreadMessage Error=%d", static_cast<int>(error));
        g_platform.sleepMs(POST_RETRY_DELAY_MS);
    }
    return PostResult::Refused;
}

// What became of a notification, for a broker that publishes its status.
PostResult Noted(int32_t index, PostResult result, uint32_t error)
{
    StatusClientPosted(index, result == PostResult::Posted, error);
    if (result == PostResult::Gone) {
        StatusClientState(index, CLIENT_ENDED);
    }
    return result;
}

// A client that has stopped taking notifications costs the broker, and every
// other client with it, a second of retries a burst; once that is known, one
// attempt a burst finds out soon enough when it takes them again.
void NotifyEntry(int32_t index, int32_t startPos, int32_t count)
{
    const uint32_t threadId = g_clientTable.Entries[index].ThreadId;
    const uint32_t wParam = static_cast<uint32_t>(startPos);
    const uint32_t lParam = static_cast<uint32_t>(count);
    uint32_t error = 0;
    const bool tryOnce = g_stuckClients == StuckClients::TryOncePerBurst;
    if (tryOnce && g_clientTable.Stuck[index]) {
        const PostResult result = PostOnce(threadId, WM_BROKER_DATA, wParam, lParam, error);
        if (Noted(index, result, error) == PostResult::Posted) {
            SetStuck(threadId, false);
            std::printf("Client %X takes messages again\n", threadId);
        }
        return;
    }
    const PostResult result = PostWithRetries(threadId, WM_BROKER_DATA, wParam, lParam, error);
    if (Noted(index, result, error) == PostResult::Refused && tryOnce) {
        SetStuck(threadId, true);
        std::printf("Client %X stopped taking messages\n", threadId);
    }
}

}  // namespace

void SetClientPlatform(const ClientPlatform& platform) { g_platform = platform; }

void SetStuckClients(StuckClients rule) { g_stuckClients = rule; }

bool IsThreadAlive(uint32_t threadId) { return g_platform.threadAlive(threadId); }

bool RegisterClient(uint32_t threadId, uint32_t value)
{
    const uint8_t tag = static_cast<uint8_t>(value & 0xFF);
    for (int32_t i = 0; i < g_clientTable.Count; ++i) {
        ClientEntry& entry = g_clientTable.Entries[i];
        if (entry.Tag == tag) {
            if (entry.ThreadId == threadId) {
                return true;
            }
            if (IsThreadAlive(entry.ThreadId)) {
                return false;
            }
            // The holder has ended: its entry stays, the newcomer goes last.
            break;
        }
        if (entry.ThreadId == threadId) {
            entry.Tag = tag;
            StatusClientTagged(i, tag);
            return true;
        }
    }
    return Append(threadId, tag);
}

const ClientEntry* FindClient(uint32_t threadId)
{
    for (int32_t i = 0; i < g_clientTable.Count; ++i) {
        if (g_clientTable.Entries[i].ThreadId == threadId) {
            return &g_clientTable.Entries[i];
        }
    }
    return nullptr;
}

const ClientEntry* FindLiveTag(uint32_t value)
{
    int32_t i = 0;
    while (i < g_clientTable.Count) {
        const ClientEntry& entry = g_clientTable.Entries[i];
        if (static_cast<uint32_t>(entry.Tag) != value) {
            ++i;
        } else if (IsThreadAlive(entry.ThreadId)) {
            return &entry;
        } else {
            RemoveAt(i);
        }
    }
    return nullptr;
}

bool UnregisterClient(uint32_t threadId)
{
    for (int32_t i = 0; i < g_clientTable.Count; ++i) {
        if (g_clientTable.Entries[i].ThreadId == threadId) {
            RemoveAt(i);
            return true;
        }
    }
    return false;
}

bool PostWithRetry(uint32_t threadId, uint32_t message, uint32_t wParam, uint32_t lParam)
{
    uint32_t error = 0;
    return PostWithRetries(threadId, message, wParam, lParam, error) == PostResult::Posted;
}

void BroadcastData(int32_t startPos, int32_t count)
{
    for (int32_t i = 0; i < g_clientTable.Count; ++i) {
        NotifyEntry(i, startPos, count);
    }
}
