// A broker's line watched from outside, through what it publishes (BrokerLine):
// what became of the line between two looks. Nothing announces a loss or a
// return, so whoever shows them (broker_cli monitor, the bridge telling its
// RFC 2217 peers) looks now and then, and a loss and return between two looks
// leaves the line as up as before: only the count of losses tells. Portable.
#pragma once

#include "broker_line.h"

#include <vector>

enum class LineEvent { Lost, Back };

class LineWatch {
public:
    // From the line as first seen (by default up, never lost).
    explicit LineWatch(const BrokerLine& first = BrokerLine());

    // What happened since the last look, in order: nothing; the one turn to
    // the state now; or, when the line turned more than once between the
    // looks, the last two turns (a loss and a return, or a return and a loss),
    // however many there were.
    std::vector<LineEvent> Look(const BrokerLine& now);

private:
    bool m_up;
    uint32_t m_timesLost;
};
