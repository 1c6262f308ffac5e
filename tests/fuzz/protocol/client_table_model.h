// The client table and the posting rules, written from the rules alone: a
// list of (thread, tag) in order, the threads that run, those a look finds
// ended, the clients that stopped taking notifications, and the outcome that
// the test scripted for each post attempt. The fake system under the broker's
// own table is scripted alongside, and what the broker did through it is
// checked against the model.
#pragma once

#include "expected_step.h"
#include "fake_client_platform.h"

#include <cstdint>
#include <deque>
#include <set>
#include <utility>
#include <vector>

class ClientTableModel {
public:
    typedef std::vector<std::pair<uint32_t, uint8_t> > Table;

    // Installs the fake system, which empties the broker's table.
    explicit ClientTableModel(Expected& expected);

    // A thread of the pool, running or not; one that is not is ended. Other
    // thread ids are never running, and a look at them finds nothing ended.
    void AddThread(uint32_t thread, bool running);
    // A client thread ending, or starting (again).
    void ToggleRunning(uint32_t thread);
    // A thread that a look may not open (access denied), or may again: while
    // it may not, it has not ended as far as the broker knows.
    void ToggleLookRefused(uint32_t thread);
    // Push mode: a client that stopped taking notifications is tried once a
    // burst.
    void SetPushRules(bool push) { m_push = push; }
    // The next count post attempts give result: 0 posts, any other value is
    // the system's refusal code.
    void ScriptPosts(uint32_t result, int count);

    // The rules, each adding the liveness tests and post attempts it makes
    // to the step's expectations.
    bool Post(uint32_t thread, uint32_t message, uint32_t wParam, uint32_t lParam);
    void Notify(uint32_t thread, int32_t start, int32_t count);
    bool Register(uint32_t thread, uint32_t value);
    bool LiveTagHeld(uint32_t value);
    bool Registered(uint32_t thread) const;
    void Unregister(uint32_t thread);
    const Table& Entries() const { return m_table; }

    // Forgets what the fake recorded, for the next step.
    void Begin();
    // The fake's liveness tests, post attempts and sleeps, and the broker's
    // table, against the model's.
    void Check(int step) const;

private:
    enum class Outcome { Posted, Gone, Refused };

    bool Alive(uint32_t thread);
    void UpdateEnded(uint32_t thread);
    Outcome Attempt(uint32_t thread, uint32_t message, uint32_t wParam, uint32_t lParam,
                    uint32_t& result);
    Outcome Attempts(uint32_t thread, uint32_t message, uint32_t wParam, uint32_t lParam);
    // A client gone from the table is forgotten, stuck or not.
    void ForgetIfGone(uint32_t thread);
    bool SameTable() const;

    Expected& m_expected;
    FakeClientPlatform m_platform;
    Table m_table;
    std::set<uint32_t> m_alive;
    std::set<uint32_t> m_pool;
    std::set<uint32_t> m_lookRefused;
    std::set<uint32_t> m_ended;
    std::set<uint32_t> m_stuck;
    bool m_push = false;
    std::deque<uint32_t> m_postResults;
};
