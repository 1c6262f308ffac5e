#include "fake_client_platform.h"

#include "client_table.h"
#include "shared_port_area.h"

namespace {

FakeClientPlatform* g_fake = nullptr;

bool FakeAlive(uint32_t threadId)
{
    g_fake->livenessTests.push_back(threadId);
    return g_fake->alive.count(threadId) != 0;
}

bool FakeEnded(uint32_t threadId)
{
    g_fake->endLooks.push_back(threadId);
    return g_fake->ended.count(threadId) != 0;
}

bool FakePost(uint32_t threadId, uint32_t message, uint32_t wParam, uint32_t lParam,
              uint32_t& error)
{
    const PostedMessage attempt = {threadId, message, wParam, lParam};
    g_fake->attempts.push_back(attempt);
    if (g_sharedArea != nullptr) {
        g_fake->sendFlagAtAttempt.push_back(g_sharedArea->SendFlag);
    }
    if (g_fake->onAttempt) {
        g_fake->onAttempt();
    }
    PostOutcome outcome = POSTED;
    const auto refusing = g_fake->refusing.find(threadId);
    if (refusing != g_fake->refusing.end()) {
        outcome = Refused(refusing->second);
    } else if (!g_fake->postResults.empty()) {
        outcome = g_fake->postResults.front();
        g_fake->postResults.pop_front();
    }
    if (!outcome.posted) {
        error = outcome.error;
        return false;
    }
    g_fake->posted.push_back(attempt);
    return true;
}

void FakeSleep(uint32_t milliseconds) { g_fake->sleeps.push_back(milliseconds); }

}  // namespace

FakeClientPlatform::FakeClientPlatform()
{
    g_fake = this;
    SetClientPlatform(Functions());
    SetStuckClients(StuckClients::RetryEveryBurst);
    g_clientTable = ClientTable();
}

ClientPlatform FakeClientPlatform::Functions()
{
    const ClientPlatform platform = {FakeAlive, FakeEnded, FakePost, FakeSleep};
    return platform;
}

FakeClientPlatform::~FakeClientPlatform()
{
    SetStuckClients(StuckClients::RetryEveryBurst);
    g_clientTable = ClientTable();
    g_fake = nullptr;
}

void SetTable(const std::vector<std::pair<uint32_t, uint8_t> >& entries)
{
    g_clientTable = ClientTable();
    for (const auto& entry : entries) {
        g_clientTable.Entries[g_clientTable.Count].ThreadId = entry.first;
        g_clientTable.Entries[g_clientTable.Count].Tag = entry.second;
        ++g_clientTable.Count;
    }
}

std::vector<std::pair<uint32_t, uint8_t> > TableContents()
{
    std::vector<std::pair<uint32_t, uint8_t> > contents;
    for (int32_t i = 0; i < g_clientTable.Count; ++i) {
        contents.push_back(std::make_pair(g_clientTable.Entries[i].ThreadId,
                                          g_clientTable.Entries[i].Tag));
    }
    return contents;
}
