// A scripted stand-in for the operating system behind the client table: which
// threads live, which a look finds ended, what each post attempt returns, and
// a record of what was done.
#pragma once

#include "client_platform.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <vector>

struct PostedMessage {
    uint32_t threadId;
    uint32_t message;
    uint32_t wParam;
    uint32_t lParam;
};

inline bool operator==(const PostedMessage& a, const PostedMessage& b)
{
    return a.threadId == b.threadId && a.message == b.message && a.wParam == b.wParam &&
           a.lParam == b.lParam;
}

// What one post attempt gives back: posted, or refused with the system's code
// (which the system may leave at 0).
struct PostOutcome {
    bool posted;
    uint32_t error;
};

const PostOutcome POSTED = {true, 0};
inline PostOutcome Refused(uint32_t error) { return PostOutcome{false, error}; }

class FakeClientPlatform {
public:
    // Installs itself as the table's platform, empties the table and sets its
    // rule for stuck clients back to the default.
    FakeClientPlatform();
    ~FakeClientPlatform();

    // The fake's functions, for a test that builds another platform over them.
    static ClientPlatform Functions();

    std::set<uint32_t> alive;              // threads that still run
    std::set<uint32_t> ended;              // threads a look finds ended
    // Threads whose queues refuse every post, with the code; before the script.
    std::map<uint32_t, uint32_t> refusing;
    std::deque<PostOutcome> postResults;   // per attempt; posted once empty
    std::function<void()> onAttempt;       // called at each attempt, before it is decided

    std::vector<uint32_t> livenessTests;   // every thread id tested, in order
    std::vector<uint32_t> endLooks;        // every thread id looked at for its end, in order
    std::vector<PostedMessage> attempts;   // every post attempt, in order
    std::vector<PostedMessage> posted;     // attempts that succeeded
    std::vector<int32_t> sendFlagAtAttempt;  // the block's SendFlag at each attempt, when mapped
    std::vector<uint32_t> sleeps;          // every sleep, in milliseconds
};

// Sets the table to the given entries, in order.
void SetTable(const std::vector<std::pair<uint32_t, uint8_t> >& entries);

// The table as (thread id, tag) pairs, for comparison.
std::vector<std::pair<uint32_t, uint8_t> > TableContents();
