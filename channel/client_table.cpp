#include "client_table.h"

#include "broker_protocol.h"
#include "client_platform.h"
#include "status_area.h"

#include <cstdio>

ClientTable g_clientTable;

namespace {

const int POST_ATTEMPTS = 100;
const uint32_t POST_RETRY_DELAY_MS = 10;

bool NoThreadAlive(uint32_t) { return false; }
bool NoPost(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t& error)
{
    error = ERROR_CODE_INVALID_THREAD_ID;
    return false;
}
void NoSleep(uint32_t) {}

ClientPlatform g_platform = {NoThreadAlive, NoPost, NoSleep};

void RemoveAt(int32_t index)
{
    for (int32_t i = index; i + 1 < g_clientTable.Count; ++i) {
        g_clientTable.Entries[i] = g_clientTable.Entries[i + 1];
    }
    --g_clientTable.Count;
    StatusClientRemoved(index);
}

bool Append(uint32_t threadId, uint8_t tag)
{
    if (g_clientTable.Count >= MAX_CLIENTS) {
        return false;
    }
    g_clientTable.Entries[g_clientTable.Count].ThreadId = threadId;
    g_clientTable.Entries[g_clientTable.Count].Tag = tag;
    ++g_clientTable.Count;
    StatusClientAdded(threadId, tag);
    return true;
}

}  // namespace

void SetClientPlatform(const ClientPlatform& platform) { g_platform = platform; }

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
    for (int attempt = 0; attempt < POST_ATTEMPTS; ++attempt) {
        uint32_t error = 0;
        if (g_platform.postThreadMessage(threadId, message, wParam, lParam, error)) {
            return true;
        }
        if (error == ERROR_CODE_INVALID_THREAD_ID) {
            return false;
        }
        std::printf("PostThreadMessage Error=%d", static_cast<int>(error));
        g_platform.sleepMs(POST_RETRY_DELAY_MS);
    }
    return false;
}

void BroadcastData(int32_t startPos, int32_t count)
{
    for (int32_t i = 0; i < g_clientTable.Count; ++i) {
        PostWithRetry(g_clientTable.Entries[i].ThreadId, WM_BROKER_DATA,
                      static_cast<uint32_t>(startPos), static_cast<uint32_t>(count));
    }
}
