#include "send_backlog.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> Contents(const SendBacklog& backlog)
{
    return std::vector<uint8_t>(backlog.Front(), backlog.Front() + backlog.Size());
}

TEST(SendBacklog, RefusesWholeWhatWouldPassTheLimitAndTakesItOnceThereIsRoom)
{
    SendBacklog backlog(10);
    const std::vector<uint8_t> six = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(backlog.Append(six));
    // Four more fit exactly; five do not, and change nothing.
    EXPECT_FALSE(backlog.Append(std::vector<uint8_t>(5, 9)));
    EXPECT_EQ(six, Contents(backlog));
    ASSERT_TRUE(backlog.Append(std::vector<uint8_t>(4, 7)));
    EXPECT_EQ(10u, backlog.Size());
    EXPECT_FALSE(backlog.Append(std::vector<uint8_t>(1, 8)));
    // What the socket takes makes room.
    backlog.Consume(3);
    ASSERT_TRUE(backlog.Append(std::vector<uint8_t>(3, 8)));
    EXPECT_EQ((std::vector<uint8_t>{4, 5, 6, 7, 7, 7, 7, 8, 8, 8}), Contents(backlog));
    backlog.Clear();
    EXPECT_TRUE(backlog.Empty());
    EXPECT_TRUE(backlog.Append(std::vector<uint8_t>(10, 1)));
    // Nothing at all always fits, even in a full backlog.
    EXPECT_TRUE(backlog.Append(std::vector<uint8_t>()));
}

TEST(SendBacklog, HandsOutEveryByteInOrderThroughAnyMixOfAppendsAndPartialSends)
{
    std::mt19937 random(2217);
    const size_t limit = 1000;
    SendBacklog backlog(limit);
    std::deque<uint8_t> model;
    uint8_t next = 0;
    for (int step = 0; step < 20000; ++step) {
        if (random() % 2 == 0) {
            std::vector<uint8_t> bytes(random() % 300);
            for (uint8_t& byte : bytes) {
                byte = next++;
            }
            const bool fits = model.size() + bytes.size() <= limit;
            ASSERT_EQ(fits, backlog.Append(bytes)) << step;
            if (fits) {
                model.insert(model.end(), bytes.begin(), bytes.end());
            } else {
                next = static_cast<uint8_t>(next - bytes.size());
            }
        } else if (!model.empty()) {
            const size_t taken = random() % (model.size() + 1);
            ASSERT_EQ(std::vector<uint8_t>(model.begin(), model.end()), Contents(backlog)) << step;
            backlog.Consume(taken);
            model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(taken));
        }
        ASSERT_EQ(model.size(), backlog.Size()) << step;
    }
    EXPECT_EQ(std::vector<uint8_t>(model.begin(), model.end()), Contents(backlog));
}

}  // namespace

TEST(SendBacklog, DropsOnlyDataNeverAMessageNorTheHalfOfAnEscapeTheSocketBegan)
{
    // Each byte queued as the peer would get it, with what it is.
    struct Queued {
        uint8_t byte;
        Owed kind;
        bool escapeEnd;  // the second of a doubled 0xFF
    };
    std::mt19937 random(2217);
    SendBacklog backlog(1 << 20);
    std::deque<Queued> model;
    uint8_t next = 0;
    for (int step = 0; step < 20000; ++step) {
        const unsigned what = random() % 8;
        if (what < 3) {
            // Data, escaped as a telnet peer gets it, 0xFF often.
            std::vector<uint8_t> bytes;
            for (size_t n = random() % 40; n > 0; --n) {
                const uint8_t byte = random() % 3 == 0 ? 0xFF : next++;
                bytes.push_back(byte);
                model.push_back({byte, Owed::Data, false});
                if (byte == 0xFF) {
                    bytes.push_back(byte);
                    model.push_back({byte, Owed::Data, true});
                }
            }
            ASSERT_TRUE(backlog.Append(bytes, Owed::Data));
        } else if (what < 5) {
            std::vector<uint8_t> bytes(random() % 10, 0xFF);
            for (uint8_t& byte : bytes) {
                byte = random() % 2 == 0 ? 0xFF : next++;
                model.push_back({byte, Owed::Message, false});
            }
            ASSERT_TRUE(backlog.Append(bytes, Owed::Message));
        } else if (what < 7) {
            const size_t taken = random() % (model.size() + 1);
            backlog.Consume(taken);
            model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(taken));
        } else {
            size_t dropped = 0;
            std::deque<Queued> kept;
            for (size_t i = 0; i < model.size(); ++i) {
                const bool begun = i == 0 && model[i].escapeEnd;
                if (model[i].kind == Owed::Message || begun) {
                    kept.push_back(model[i]);
                } else {
                    ++dropped;
                }
            }
            model.swap(kept);
            ASSERT_EQ(dropped, backlog.DropData()) << step;
        }
        std::vector<uint8_t> expected;
        for (const Queued& queued : model) {
            expected.push_back(queued.byte);
        }
        ASSERT_EQ(expected, Contents(backlog)) << step;
    }
}
