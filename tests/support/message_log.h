// Messages that one thread of a test records and another waits for: what a
// client thread is posted, or what a broker played by the test is asked.
// Record is a struct with the message number in a field `message`.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

template <typename Record>
class MessageLog {
public:
    // Adds one at the end, and wakes a Take that waits for it.
    void Add(const Record& record)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_records.push_back(record);
        }
        m_changed.notify_all();
    }

    // Takes the first one with that message number, waiting up to timeoutMs
    // for it; false when none came.
    bool Take(uint32_t message, Record* taken, uint32_t timeoutMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto found = [&] {
            for (auto it = m_records.begin(); it != m_records.end(); ++it) {
                if (it->message == message) {
                    *taken = *it;
                    m_records.erase(it);
                    return true;
                }
            }
            return false;
        };
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), found);
    }

    // Every one added and not taken, in order.
    std::vector<Record> All()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_records;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Record> m_records;
};
