#include "client_table_model.h"

#include "broker_protocol.h"
#include "client_platform.h"
#include "client_table.h"
#include "expected_log.h"
#include "fuzz_failure.h"

#include <algorithm>
#include <cstddef>

namespace {

// The rules' own numbers, kept apart from the code's constants on purpose.
const size_t TABLE_CAPACITY = 255;
const uint32_t POST_ATTEMPTS = 100;
const uint32_t RETRY_DELAY_MS = 10;

}  // namespace

ClientTableModel::ClientTableModel(Expected& expected) : m_expected(expected) {}

void ClientTableModel::AddThread(uint32_t thread, bool running)
{
    m_pool.insert(thread);
    if (running) {
        m_alive.insert(thread);
    }
    m_platform.alive = m_alive;
    UpdateEnded(thread);
}

void ClientTableModel::ToggleRunning(uint32_t thread)
{
    if (m_alive.erase(thread) == 0) {
        m_alive.insert(thread);
    }
    m_platform.alive = m_alive;
    UpdateEnded(thread);
}

void ClientTableModel::ToggleLookRefused(uint32_t thread)
{
    if (m_lookRefused.erase(thread) == 0) {
        m_lookRefused.insert(thread);
    }
    UpdateEnded(thread);
}

void ClientTableModel::UpdateEnded(uint32_t thread)
{
    if (m_pool.count(thread) != 0 && m_alive.count(thread) == 0 && m_lookRefused.count(thread) == 0) {
        m_ended.insert(thread);
    } else {
        m_ended.erase(thread);
    }
    m_platform.ended = m_ended;
}

void ClientTableModel::ScriptPosts(uint32_t result, int count)
{
    for (int i = 0; i < count; ++i) {
        m_platform.postResults.push_back(result == 0 ? POSTED : Refused(result));
        m_postResults.push_back(result);
    }
}

bool ClientTableModel::Alive(uint32_t thread)
{
    m_expected.livenessTests.push_back(thread);
    return m_alive.count(thread) != 0;
}

// One attempt: an invalid thread id says the thread is gone; any other
// refusal is looked into, and a thread found ended is gone too.
ClientTableModel::Outcome ClientTableModel::Attempt(uint32_t thread, uint32_t message, uint32_t wParam,
                                                    uint32_t lParam, uint32_t& result)
{
    m_expected.attempts.push_back(PostedMessage{thread, message, wParam, lParam});
    result = 0;
    if (!m_postResults.empty()) {
        result = m_postResults.front();
        m_postResults.pop_front();
    }
    if (result == 0) {
        return Outcome::Posted;
    }
    if (result == ERROR_CODE_INVALID_THREAD_ID) {
        return Outcome::Gone;
    }
    m_expected.endLooks.push_back(thread);
    return m_ended.count(thread) != 0 ? Outcome::Gone : Outcome::Refused;
}

ClientTableModel::Outcome ClientTableModel::Attempts(uint32_t thread, uint32_t message, uint32_t wParam,
                                                     uint32_t lParam)
{
    for (uint32_t attempt = 0; attempt < POST_ATTEMPTS; ++attempt) {
        uint32_t result = 0;
        const Outcome outcome = Attempt(thread, message, wParam, lParam, result);
        if (outcome != Outcome::Refused) {
            return outcome;
        }
        AppendPostErrorLine(m_expected.log, result);
        ++m_expected.sleeps;
    }
    return Outcome::Refused;
}

bool ClientTableModel::Post(uint32_t thread, uint32_t message, uint32_t wParam, uint32_t lParam)
{
    return Attempts(thread, message, wParam, lParam) == Outcome::Posted;
}

// In push mode a client whose notification used up every attempt is tried
// once a burst, silently, until one goes through; each change is logged.
void ClientTableModel::Notify(uint32_t thread, int32_t start, int32_t count)
{
    const uint32_t wParam = static_cast<uint32_t>(start);
    const uint32_t lParam = static_cast<uint32_t>(count);
    if (!m_push) {
        Attempts(thread, WM_BROKER_DATA, wParam, lParam);
    } else if (m_stuck.count(thread) != 0) {
        uint32_t result = 0;
        if (Attempt(thread, WM_BROKER_DATA, wParam, lParam, result) == Outcome::Posted) {
            m_stuck.erase(thread);
            AppendTakesAgainLine(m_expected.log, thread);
        }
    } else if (Attempts(thread, WM_BROKER_DATA, wParam, lParam) == Outcome::Refused) {
        m_stuck.insert(thread);
        AppendStoppedTakingLine(m_expected.log, thread);
    }
}

void ClientTableModel::ForgetIfGone(uint32_t thread)
{
    if (!Registered(thread)) {
        m_stuck.erase(thread);
    }
}

// The first entry that holds the tag or belongs to the thread decides.
bool ClientTableModel::Register(uint32_t thread, uint32_t value)
{
    const uint8_t tag = static_cast<uint8_t>(value);
    Table::iterator deciding = std::find_if(
        m_table.begin(), m_table.end(), [&](const std::pair<uint32_t, uint8_t>& entry) {
            return entry.second == tag || entry.first == thread;
        });
    if (deciding != m_table.end()) {
        if (deciding->second != tag) {
            deciding->second = tag;
            return true;
        }
        if (deciding->first == thread) {
            return true;
        }
        if (Alive(deciding->first)) {
            return false;
        }
    }
    if (m_table.size() >= TABLE_CAPACITY) {
        return false;
    }
    m_table.push_back(std::make_pair(thread, tag));
    return true;
}

bool ClientTableModel::LiveTagHeld(uint32_t value)
{
    if (value > 0xFF) {
        return false;
    }
    for (size_t i = 0; i < m_table.size();) {
        if (m_table[i].second != value) {
            ++i;
        } else if (Alive(m_table[i].first)) {
            return true;
        } else {
            const uint32_t thread = m_table[i].first;
            m_table.erase(m_table.begin() + static_cast<std::ptrdiff_t>(i));
            ForgetIfGone(thread);
        }
    }
    return false;
}

bool ClientTableModel::Registered(uint32_t thread) const
{
    for (const auto& entry : m_table) {
        if (entry.first == thread) {
            return true;
        }
    }
    return false;
}

void ClientTableModel::Unregister(uint32_t thread)
{
    for (size_t i = 0; i < m_table.size(); ++i) {
        if (m_table[i].first == thread) {
            m_table.erase(m_table.begin() + static_cast<std::ptrdiff_t>(i));
            ForgetIfGone(thread);
            return;
        }
    }
}

void ClientTableModel::Begin()
{
    m_platform.livenessTests.clear();
    m_platform.endLooks.clear();
    m_platform.attempts.clear();
    m_platform.posted.clear();
    m_platform.sleeps.clear();
}

bool ClientTableModel::SameTable() const
{
    if (g_clientTable.Count != static_cast<int32_t>(m_table.size())) {
        return false;
    }
    for (size_t i = 0; i < m_table.size(); ++i) {
        if (g_clientTable.Entries[i].ThreadId != m_table[i].first ||
            g_clientTable.Entries[i].Tag != m_table[i].second) {
            return false;
        }
    }
    return true;
}

void ClientTableModel::Check(int step) const
{
    if (m_platform.livenessTests != m_expected.livenessTests) {
        Fail(step, "the liveness tests differ from the model's");
    }
    if (m_platform.endLooks != m_expected.endLooks) {
        Fail(step, "the looks for an ended thread differ from the model's");
    }
    if (m_platform.attempts != m_expected.attempts) {
        Fail(step, "the post attempts differ from the model's");
    }
    if (m_platform.sleeps.size() != m_expected.sleeps ||
        std::count(m_platform.sleeps.begin(), m_platform.sleeps.end(), RETRY_DELAY_MS) !=
            static_cast<std::ptrdiff_t>(m_expected.sleeps)) {
        Fail(step, "the retry sleeps differ from the model's");
    }
    if (g_clientTable.Count < 0 || g_clientTable.Count > static_cast<int32_t>(TABLE_CAPACITY)) {
        Fail(step, "the table count is outside 0..255");
    }
    if (!SameTable()) {
        Fail(step, "the table differs from the model's");
    }
}
