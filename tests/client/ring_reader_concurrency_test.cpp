// The receive ring read while it is being written. One thread appends to the
// ring as the broker does (RingWrite) and tells the other of each burst
// through a queue, as the broker's notifications would; the other reads
// through RingReader as the client library does: every notice that has come
// is announced, then the oldest burst is copied and WritePos read after the
// copy. The writer may run a set distance ahead of the reader; the reader now
// and then waits until the writer is as far ahead as it may go, or stalls just
// after reading WritePos, so the writer overwrites bursts before, while and
// after they are copied. Whatever the interleaving, every byte handed out must
// be the byte sent at its stream offset, and every byte of a burst not handed
// out must be counted lost. In some runs notices now and then never reach
// the reader, as when a client's queue refused them: the bytes between must
// come as unannounced bursts under the same rules.
#include "ring_reader.h"
#include "shared_port_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the broker is held to, written out: the ring's size and the most it
// appends at once.
const int64_t RING_BYTES = 409600;
const int32_t LARGEST_BURST = 10240;
const int64_t STREAM_BYTES = int64_t{64} << 20;
// Where the broker's WritePos stands when the stream begins: near the wrap.
const int32_t FIRST_WRITE_POS = 406600;
// The reader falls as far behind as it may before every so many reads, and
// stalls after reading WritePos in every so many.
const int PAUSE_EVERY = 16;
const int STALL_EVERY = 3;
// Room a held writer waits for before it goes on: several appends.
const int64_t RESUME_ROOM = 3 * LARGEST_BURST;

// Every 8 bytes of the stream are one 64-bit value mixed from their index, so
// a byte left from an earlier lap of the ring, or put there by a later one,
// differs from the right one almost always.
uint64_t Mix(uint64_t x)
{
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

// The whole stream, made before either thread starts and only read after: the
// writer appends straight from it, so that it runs at the speed of a copy.
std::vector<uint8_t> MakeStream()
{
    std::vector<uint8_t> stream(static_cast<size_t>(STREAM_BYTES));
    for (size_t i = 0; i < stream.size(); i += 8) {
        const uint64_t value = Mix(i / 8);
        for (size_t j = 0; j < 8; ++j) {
            stream[i + j] = static_cast<uint8_t>(value >> (j * 8));
        }
    }
    return stream;
}

// Burst lengths from 1 to LARGEST_BURST, the same on every run. Short ones
// are common and so are long ones: a torn copy shows most readily when a short
// burst is copied while a long append runs over it.
class Lengths {
public:
    int32_t Next()
    {
        m_state = m_state * 6364136223846793005u + 1442695040888963407u;
        const uint64_t r = m_state >> 33;
        switch (r % 4) {
        case 0:
            return 1 + static_cast<int32_t>((r / 4) % static_cast<uint64_t>(LARGEST_BURST));
        case 3:
            return LARGEST_BURST - static_cast<int32_t>((r / 4) % 2048);
        default:
            return 1 + static_cast<int32_t>((r / 4) % 600);
        }
    }

private:
    uint64_t m_state = 12345;
};

struct Notice {
    int32_t start;
    int32_t count;
    int64_t streamOffset;  // where the writer put the burst in its stream
    // Bursts whose notices never reached the reader: expected as one
    // unannounced burst, and never announced.
    bool unannounced;
};

// Whether the notice of the append of that index never reaches the reader:
// now one, now two in a row, never the first or the last.
bool Missed(int64_t append, bool last)
{
    return append > 0 && !last && (append % 7 == 5 || append % 11 == 6 || append % 11 == 7);
}

// Sets the flag when the thread leaves, however it leaves, so that the other
// thread never waits for it for ever.
class SetOnExit {
public:
    explicit SetOnExit(std::atomic<bool>& flag) : m_flag(flag) {}
    ~SetOnExit() { m_flag = true; }
    SetOnExit(const SetOnExit&) = delete;
    SetOnExit& operator=(const SetOnExit&) = delete;

private:
    std::atomic<bool>& m_flag;
};

struct Tally {
    int64_t bursts = 0;
    int64_t announced = 0;
    int64_t handedOut = 0;
    int64_t lost = 0;
    int64_t wholeBurstsLost = 0;
    int64_t unannounced = 0;  // bursts handed out for notices that never came
    std::string fault;  // the first thing that was wrong, if any
};

class RingUnderLoad {
public:
    RingUnderLoad(int64_t lead, bool missNotices)
        : m_lead(lead), m_missNotices(missNotices), m_area(new SharedPortArea())
    {
        m_area->WritePos = FIRST_WRITE_POS;
        g_sharedArea = m_area.get();
    }
    ~RingUnderLoad() { g_sharedArea = nullptr; }

    Tally Run()
    {
        std::thread writer([this]() { Guarded(m_writerDone, m_writerFault, [this]() { Write(); }); });
        std::thread reader([this]() { Guarded(m_readerDone, m_tally.fault, [this]() { Read(); }); });
        writer.join();
        reader.join();
        if (m_tally.fault.empty() && !m_writerFault.empty()) {
            m_tally.fault = "writer: " + m_writerFault;
        }
        return m_tally;
    }

private:
    template <typename Body>
    static void Guarded(std::atomic<bool>& done, std::string& fault, Body body)
    {
        SetOnExit leaving(done);
        try {
            body();
        } catch (const std::exception& error) {
            fault = error.what();
        }
    }

    void Write()
    {
        Lengths lengths;
        int64_t offset = 0;
        Notice gap = {0, 0, 0, true};  // the bursts missed since the last notice
        while (offset < STREAM_BYTES) {
            const int32_t count =
                static_cast<int32_t>(std::min<int64_t>(lengths.Next(), STREAM_BYTES - offset));
            HoldBack(offset, count);
            const int32_t start = RingWrite(m_stream.data() + offset, count);
            if (m_missNotices && Missed(m_appends, offset + count == STREAM_BYTES)) {
                if (gap.count == 0) {
                    gap.start = start;
                    gap.streamOffset = offset;
                }
                gap.count += count;
            } else {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (gap.count > 0) {
                    m_notices.push_back(gap);
                    gap.count = 0;
                }
                m_notices.push_back(Notice{start, count, offset, false});
            }
            offset += count;
            m_written = offset;
            ++m_appends;
        }
    }

    // Where the writer is held back; see HoldBack.
    int64_t WriterLimit() const
    {
        return std::min(m_consumed + m_lead, m_taken + RING_BYTES - LARGEST_BURST);
    }

    // Waits while the append would take the writer more than the lead past
    // where the reader has read to. Once held, it waits for room for several
    // appends, which it then makes in a row while the reader copies. A reader
    // that has given up holds nothing back.
    //
    // WritePos tells the reader how far the broker has gone past the last
    // notice it took only to within a ring; the broker posts each notice as
    // it appends, and a client takes them all just before it reads, so the
    // broker is never a ring past them. Neither is the writer here.
    void HoldBack(int64_t offset, int32_t count)
    {
        int64_t needed = count;
        while (offset + needed > WriterLimit() && !m_readerDone) {
            needed = RESUME_ROOM;
            m_writerHeld = true;
            std::this_thread::yield();
        }
        m_writerHeld = false;
    }

    // Takes every notice that has come; false once the writer has ended and
    // every notice has been taken.
    bool TakeNotices(RingReader& reader, std::deque<Notice>& expected)
    {
        const bool writerEnded = m_writerDone;  // before the queue: its last notice is in
        std::deque<Notice> arrived;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            arrived.swap(m_notices);
        }
        for (const Notice& notice : arrived) {
            expected.push_back(notice);
            if (!notice.unannounced) {
                reader.Announce(notice.start, notice.count);
                m_taken = notice.streamOffset + notice.count;
            }
        }
        return !(writerEnded && arrived.empty());
    }

    // Waits until the writer has made `appends` more appends, or cannot make
    // another until the reader moves on, or has ended.
    void WaitForWriter(int64_t appends)
    {
        const int64_t until = m_appends + appends;
        while (m_appends < until && !m_writerDone && !(m_writerHeld && m_written + RESUME_ROOM > WriterLimit())) {
            std::this_thread::yield();
        }
    }

    void Read()
    {
        const SharedPortArea* area = m_area.get();
        RingReader reader;
        std::deque<Notice> expected;
        int64_t reads = 0;
        bool stallAfterWritePos = false;
        // Now and then the reader is held up just after it has read WritePos,
        // as a client that loses the processor there would be.
        const auto writePos = [this, area, &stallAfterWritePos]() {
            const int32_t pos = *static_cast<const volatile int32_t*>(&area->WritePos);
            if (stallAfterWritePos) {
                WaitForWriter(2);
            }
            return pos;
        };
        while (TakeNotices(reader, expected) || reader.HasPending()) {
            if (!reader.HasPending()) {
                std::this_thread::yield();
                continue;
            }
            ++reads;
            if (reads % PAUSE_EVERY == 0) {
                // As far behind as the writer lets it fall.
                WaitForWriter(STREAM_BYTES);
                TakeNotices(reader, expected);
            }
            stallAfterWritePos = reads % STALL_EVERY == 0;
            const RingBurst burst = reader.ReadNext(area->RingData, writePos);
            if (expected.empty()) {
                m_tally.fault = "a burst was handed out that nobody announced";
                return;
            }
            if (!Check(burst, expected.front())) {
                return;
            }
            expected.pop_front();
            m_consumed = burst.streamOffset + burst.count;
        }
    }

    // Counts the burst; false, with the fault noted, if anything in it is wrong.
    bool Check(const RingBurst& burst, const Notice& notice)
    {
        std::ostringstream fault;
        fault << "burst " << m_tally.bursts << " (stream offset " << notice.streamOffset << ", " << notice.count
              << " bytes at ring offset " << notice.start << "): ";
        if (burst.start != notice.start || burst.count != notice.count || burst.streamOffset != notice.streamOffset ||
            burst.unannounced != notice.unannounced) {
            fault << "handed back as " << burst.count << " bytes at ring offset " << burst.start
                  << ", stream offset " << burst.streamOffset << (burst.unannounced ? ", unannounced" : "")
                  << (notice.unannounced ? " where unannounced" : "");
            m_tally.fault = fault.str();
            return false;
        }
        if (burst.lost < 0 || static_cast<int64_t>(burst.bytes.size()) + burst.lost != burst.count) {
            fault << burst.bytes.size() << " bytes handed out and " << burst.lost << " counted lost";
            m_tally.fault = fault.str();
            return false;
        }
        const uint8_t* sent = m_stream.data() + burst.streamOffset + burst.lost;
        const auto wrong = std::mismatch(burst.bytes.begin(), burst.bytes.end(), sent);
        if (wrong.first != burst.bytes.end()) {
            const auto i = wrong.first - burst.bytes.begin();
            fault << burst.lost << " counted lost, yet byte " << i << " handed out is " << int{*wrong.first}
                  << " where the stream holds " << int{*wrong.second};
            m_tally.fault = fault.str();
            return false;
        }
        ++m_tally.bursts;
        m_tally.announced += burst.count;
        m_tally.handedOut += static_cast<int64_t>(burst.bytes.size());
        m_tally.lost += burst.lost;
        if (burst.bytes.empty()) {
            ++m_tally.wholeBurstsLost;
        }
        m_tally.unannounced += burst.unannounced ? 1 : 0;
        return true;
    }

    const int64_t m_lead;
    const bool m_missNotices;
    const std::vector<uint8_t> m_stream = MakeStream();
    std::unique_ptr<SharedPortArea> m_area;
    std::mutex m_mutex;
    std::deque<Notice> m_notices;              // told by the writer, not yet taken by the reader
    std::atomic<int64_t> m_consumed{0};        // stream offset the reader has read up to
    std::atomic<int64_t> m_taken{0};           // end of the last notice the reader took
    std::atomic<int64_t> m_written{0};         // stream offset the writer has appended up to
    std::atomic<int64_t> m_appends{0};
    std::atomic<bool> m_writerHeld{false};     // the writer waits for the reader
    std::atomic<bool> m_writerDone{false};
    std::atomic<bool> m_readerDone{false};
    std::string m_writerFault;
    Tally m_tally;
};

struct LapCase {
    const char* name;
    int64_t lead;     // how far the writer may run past the reader's place
    bool mustLose;    // false: nothing may be counted lost
    bool missNotices;
};

void PrintTo(const LapCase& c, std::ostream* out)
{
    *out << c.name;
}

const LapCase LAP_CASES[] = {
    // A read reaches at most one append past WritePos: held this close, the
    // writer never comes near a burst being read, and nothing is lost.
    {"writer held a ring less one append ahead", 409600 - 10240, false, false},
    // The writer appends into the head of the very burst being copied.
    {"writer reaching into the burst being copied", 409600 + 10240, true, false},
    // Whole bursts are overwritten before they are read.
    {"writer lapping the reader by whole rings", 3 * 409600 + 5000, true, false},
    {"notices missed, writer held a ring less one append ahead", 409600 - 10240, false, true},
    {"notices missed, writer lapping the reader", 3 * 409600 + 5000, true, true},
};

class RingReaderUnderLoad : public ::testing::TestWithParam<LapCase> {};

TEST_P(RingReaderUnderLoad, HandsOutOnlyRightBytesAndCountsEveryOtherOneLost)
{
    const LapCase& c = GetParam();
    RingUnderLoad ring(c.lead, c.missNotices);
    const Tally tally = ring.Run();

    EXPECT_EQ("", tally.fault);
    EXPECT_EQ(STREAM_BYTES, tally.announced);
    EXPECT_EQ(tally.announced, tally.handedOut + tally.lost);
    EXPECT_GT(tally.handedOut, 0);
    if (c.mustLose) {
        EXPECT_GT(tally.lost, 0) << "the writer never overtook the reader";
    } else {
        EXPECT_EQ(0, tally.lost);
        EXPECT_EQ(0, tally.wholeBurstsLost);
    }
    if (c.lead > 2 * RING_BYTES) {
        EXPECT_GT(tally.wholeBurstsLost, 0) << "the writer never lapped the reader";
    }
    EXPECT_EQ(c.missNotices, tally.unannounced > 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RingReaderUnderLoad, ::testing::ValuesIn(LAP_CASES),
                         [](const ::testing::TestParamInfo<LapCase>& param) {
                             std::string name;
                             for (const char* p = param.param.name; *p != '\0'; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

}  // namespace
