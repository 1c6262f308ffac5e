// What a watcher of a broker's line (broker_cli monitor, the bridge) is told
// between two looks at what the broker publishes: every turn it can tell, a
// loss and a return that left the line as up as before among them.
#include "line_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const LineEvent LOST = LineEvent::Lost;
const LineEvent BACK = LineEvent::Back;

BrokerLine Line(bool up, uint32_t timesLost)
{
    BrokerLine line;
    line.up = up;
    line.timesLost = timesLost;
    line.timesBack = up ? timesLost : timesLost - 1;
    return line;
}

TEST(LineWatch, EachLookTellsTheTurnsSinceTheLastInOrder)
{
    const struct {
        BrokerLine before;
        BrokerLine now;
        std::vector<LineEvent> told;
    } cases[] = {
        {Line(true, 0), Line(true, 0), {}},
        {Line(true, 0), Line(false, 1), {LOST}},
        {Line(false, 1), Line(true, 1), {BACK}},
        {Line(false, 1), Line(false, 1), {}},
        // More than one turn between the looks: the last two.
        {Line(true, 0), Line(true, 1), {LOST, BACK}},
        {Line(true, 0), Line(true, 5), {LOST, BACK}},
        {Line(true, 0), Line(false, 2), {BACK, LOST}},
        {Line(false, 1), Line(false, 2), {BACK, LOST}},
        {Line(false, 1), Line(true, 2), {LOST, BACK}},
        {Line(true, 0xFFFFFFFF), Line(true, 0), {LOST, BACK}},
    };
    for (const auto& c : cases) {
        LineWatch watch(c.before);
        EXPECT_EQ(c.told, watch.Look(c.now)) << c.before.up << c.before.timesLost << " to " << c.now.up
                                             << c.now.timesLost;
    }
}

TEST(LineWatch, ATurnIsToldOnceAndTheWatchGoesOnFromIt)
{
    LineWatch watch;
    EXPECT_EQ(std::vector<LineEvent>{}, watch.Look(Line(true, 0)));
    EXPECT_EQ(std::vector<LineEvent>{LOST}, watch.Look(Line(false, 1)));
    EXPECT_EQ(std::vector<LineEvent>{}, watch.Look(Line(false, 1)));
    EXPECT_EQ(std::vector<LineEvent>{BACK}, watch.Look(Line(true, 1)));
    EXPECT_EQ((std::vector<LineEvent>{LOST, BACK}), watch.Look(Line(true, 2)));
    EXPECT_EQ(std::vector<LineEvent>{}, watch.Look(Line(true, 2)));
}

}  // namespace
