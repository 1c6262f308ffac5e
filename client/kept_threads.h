// Threads of this program that asked a broker something on the library's
// behalf (a fence's witness, a search from a queue no one has answered) and
// ended before the answer came. The answer may still come, to the ended
// thread's id; were that id given to a new thread (wine gives freed ids out
// again), the newcomer would take the answer for one of its own. So each such
// thread is kept, its handle held, which keeps its id from every new thread,
// until the answer can no longer come: the broker has answered a request
// posted after it (it answers in order), or has ended. At most MOST are kept;
// a search or fence that might need one more is not made while all are.
// Portable: the handles are opaque here, and kept_threads_win32 closes them
// and locks the one list of the program.
#pragma once

#include <cstddef>
#include <cstdint>

struct KeptThread {
    void* thread;             // the ended thread's handle
    void* broker;             // the broker's thread's handle, to see it end
    uint32_t brokerThreadId;  // the broker that may still answer it
    uint64_t mark;            // Mark() just after it was kept
};

class KeptThreads {
public:
    static constexpr size_t MOST = 64;

    // Sets a place aside for a thread about to ask; false when every place
    // is kept or set aside.
    bool Reserve();
    // Gives back a place set aside and not used.
    void Unreserve();
    // Keeps a thread in a place set aside; false, keeping nothing, when none
    // was set aside.
    bool Keep(void* thread, void* broker, uint32_t brokerThreadId);

    // Counts every thread kept so far: a request posted when Mark() said m
    // comes after every thread kept up to then, and an answer to it after
    // theirs.
    uint64_t Mark() const { return m_kept; }

    // Lets go of every thread kept for the broker up to mark, once it has
    // answered a request posted at mark: letGo(const KeptThread&) closes each.
    template <typename LetGo>
    void Answered(uint32_t brokerThreadId, uint64_t mark, LetGo letGo)
    {
        const auto answered = [&](const KeptThread& kept) {
            return kept.brokerThreadId == brokerThreadId && kept.mark <= mark;
        };
        LetGoWhere(answered, letGo);
    }

    // Lets go of every thread kept for which gone(const KeptThread&) holds
    // (its broker has ended, say).
    template <typename Gone, typename LetGo>
    void LetGoWhere(Gone gone, LetGo letGo)
    {
        size_t kept = 0;
        for (size_t i = 0; i < m_count; ++i) {
            if (gone(m_threads[i])) {
                letGo(m_threads[i]);
            } else {
                m_threads[kept++] = m_threads[i];
            }
        }
        m_count = kept;
    }

    size_t Count() const { return m_count; }

private:
    KeptThread m_threads[MOST] = {};
    size_t m_count = 0;
    size_t m_reserved = 0;
    uint64_t m_kept = 0;
};
