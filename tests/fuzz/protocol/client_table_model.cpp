#include "client_table_model.h"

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

void ClientTableModel::ToggleRunning(uint32_t thread)
{
    if (m_alive.erase(thread) == 0) {
        m_alive.insert(thread);
    }
    m_platform.alive = m_alive;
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

bool ClientTableModel::Post(uint32_t thread, uint32_t message, uint32_t wParam, uint32_t lParam)
{
    for (uint32_t attempt = 0; attempt < POST_ATTEMPTS; ++attempt) {
        m_expected.attempts.push_back(PostedMessage{thread, message, wParam, lParam});
        uint32_t result = 0;
        if (!m_postResults.empty()) {
            result = m_postResults.front();
            m_postResults.pop_front();
        }
        if (result == 0) {
            return true;
        }
        if (result == ERROR_CODE_INVALID_THREAD_ID) {
            return false;
        }
        AppendPostErrorLine(m_expected.log, result);
        ++m_expected.sleeps;
    }
    return false;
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
            m_table.erase(m_table.begin() + static_cast<std::ptrdiff_t>(i));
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
            return;
        }
    }
}

void ClientTableModel::Begin()
{
    m_platform.livenessTests.clear();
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
