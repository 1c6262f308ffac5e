// The broker's line as its status block tells it: the rate and settings the
// port holds, the mode, whether the line is up, and how often it was lost
// and came back (counted here and nowhere else). Kept for the whole run by
// the start-up and then by push mode's owner (push_mode.h).
//
// A broker without a status block publishes nothing and never asks the
// status clock: it makes only the system calls it always made.
#pragma once

#include "settings_taken.h"
#include "status_area.h"

#include <cstdint>

class PublishedLine {
public:
    // Publishes nothing.
    PublishedLine() = default;
    // area null publishes nothing; clock gives the status block's time (ms
    // since 1970, UTC) and is asked only when there is a block to stamp.
    PublishedLine(BrokerStatusArea* area, uint64_t (*clock)());

    // At start-up: the line up with what the port took, in push mode or not.
    void Start(const TakenSettings& taken, bool push);
    // The line went away; it came back holding taken.
    void Lost();
    void Back(const TakenSettings& taken);

    const LineStatus& Status() const { return m_status; }

private:
    void Hold(const TakenSettings& taken);
    void Changed(bool up);

    BrokerStatusArea* m_area = nullptr;
    uint64_t (*m_clock)() = nullptr;
    LineStatus m_status = {};
};
