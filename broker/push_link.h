// The serial link of a broker in push mode, which is woken by its port as
// well as by its message queue. What wakes it is the arrival watch
// (arrival_watch.h): when bytes arrive, its pending read takes the first of
// them. The link hands that byte out ahead of everything the port still
// holds, so the poll over it (PollPort, unchanged) puts every burst into the
// ring in the order it arrived, with the same log line and notifications as
// a poll after a message.
#pragma once

#include "arrival_watch.h"
#include "serial_link.h"

#include <cstdint>

// What the watch's last settling says about it as a wake-up source.
enum class WatchNews {
    None,    // not settled, or cancelled by the link: nothing learnt
    Byte,    // it brought a byte: the source works
    Failed   // it ended with an error, or ended without a byte
};

class PushLink : public SerialLink {
public:
    // Neither is owned; both outlive the link. port is the plain link to the
    // same port that the watch reads.
    PushLink(SerialLink& port, ArrivalWatch& watch);

    // Arms the watch; a failure is logged ("ArmWatch") and returns false.
    bool Arm();
    bool Armed() const { return m_watch.Armed(); }

    // The caller's wait found the armed watch's read ended (its event
    // signalled): the next poll takes what it brought without asking again.
    void WatchEnded() { m_ended = m_watch.Armed(); }

    // Whether the next poll should run at once, with the watch left unarmed:
    // the poll before it moved bytes (lastPolled) and more wait already, as
    // under a stream. That spares the watch's read and the wait a burst
    // would otherwise cost. Never after a poll that moved nothing, so a port
    // whose count stays up while its reads fail cannot keep the broker from
    // waiting.
    bool ReadOn(int32_t lastPolled);

    // The news of the settling since the last call, and None from then on.
    WatchNews TakeNews();

    // Settles the watch first when it has ended, or when bytes are counted
    // waiting while it is still pending (its read is then about to take the
    // first of them; it is given a short wait before it is cancelled), and
    // counts the byte it took. A watch still pending while nothing waits is
    // left as it is. A watch that failed is logged ("SettleWatch"), its line
    // error acknowledged, and stands for the whole count: nothing is read
    // until the next poll.
    bool BytesWaiting(int32_t& waiting, PortError& error) override;
    // The byte the watch took, alone, before anything of the port's.
    bool Read(uint8_t* buffer, int32_t count, int32_t& got, PortError& error) override;
    bool Write(const uint8_t* buffer, int32_t count, int32_t& written, bool& timedOut,
               PortError& error) override;

private:
    bool SettleWatch(bool ended, int32_t& waiting);

    SerialLink& m_port;
    ArrivalWatch& m_watch;
    bool m_ended = false;  // known to have ended, from the caller's wait
    bool m_haveByte = false;
    uint8_t m_byte = 0;
    WatchNews m_news = WatchNews::None;
};
