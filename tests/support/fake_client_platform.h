// A scripted stand-in for the operating system behind the client table: which
// threads live, what each post attempt returns, and a record of what was done.
#pragma once

#include "client_platform.h"

#include <cstdint>
#include <deque>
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

class FakeClientPlatform {
public:
    // Installs itself as the table's platform and empties the table.
    FakeClientPlatform();
    ~FakeClientPlatform();

    std::set<uint32_t> alive;              // threads that still run
    std::deque<uint32_t> postResults;      // error code per attempt; 0 once empty
    std::vector<uint32_t> livenessTests;   // every thread id tested, in order
    std::vector<PostedMessage> attempts;   // every post attempt, in order
    std::vector<PostedMessage> posted;     // attempts that succeeded
    std::vector<uint32_t> sleeps;          // every sleep, in milliseconds
};

// Sets the table to the given entries, in order.
void SetTable(const std::vector<std::pair<uint32_t, uint8_t> >& entries);

// The table as (thread id, tag) pairs, for comparison.
std::vector<std::pair<uint32_t, uint8_t> > TableContents();
