// A scripted port for push mode: its plain link (FakeSerialLink), an arrival
// watch over the link's bytes, and a close and reopen that are counted and
// succeed when told. Every call can be followed in order (onCall).
#pragma once

#include "arrival_watch.h"
#include "fake_serial_link.h"
#include "push_port.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// A scripted arrival watch over the fake port's bytes.
class FakeWatch : public ArrivalWatch {
public:
    explicit FakeWatch(FakeSerialLink& port) : m_port(port) {}

    enum class State { Unarmed, Pending, Ended };
    // What a pending read does when it is settled: takes the first byte the
    // port holds (it was on its way to it), or is cancelled with none.
    enum class WhenSettled { TakesFirst, Cancelled };

    State state = State::Unarmed;
    WhenSettled whenSettled = WhenSettled::TakesFirst;
    // An ended read: the byte it took, or none, or the error it ended with.
    bool endedWithByte = true;
    uint8_t byte = 0;
    bool endedWithError = false;
    PortError error = {109, "The pipe has been ended.\r\n"};
    bool armFails = false;
    // A driver that aborts reads on a line error (fAbortOnError): after a read
    // that ended with one, every arming fails until the port has been asked
    // for its errors.
    bool refusesUntilAcknowledged = false;

    std::vector<uint32_t> settleWaits;
    mutable int endedLooks = 0;  // Ended() asked: a request to the system on Windows
    int collects = 0;
    std::function<void(const std::string&)> onCall;  // "arm", "settle 100", "collect", ...

    // The pending read ends: with the first of bytes (the rest waits at the
    // port), or with error when bytes is empty.
    void End(const std::string& bytes)
    {
        state = State::Ended;
        endedWithError = bytes.empty();
        endedWithByte = !bytes.empty();
        if (!bytes.empty()) {
            byte = static_cast<uint8_t>(bytes[0]);
            m_port.incoming.insert(m_port.incoming.end(), bytes.begin() + 1, bytes.end());
        }
    }

    bool Arm(PortError& failure) override
    {
        const bool refused =
            refusesUntilAcknowledged && m_errorAt >= 0 && m_port.bytesWaitingCalls <= m_errorAt;
        if (refused || armFails) {
            Tell("arm fails");
            failure = refused ? PortError{995, "The I/O operation has been aborted.\r\n"} : error;
            return false;
        }
        Tell(state == State::Unarmed ? "arm" : "arm (armed)");
        if (state == State::Unarmed) {
            state = State::Pending;
        }
        return true;
    }
    bool Armed() const override { return state != State::Unarmed; }
    bool Ended() const override
    {
        ++endedLooks;
        Tell("ended?");
        return state == State::Ended;
    }
    bool Collect(bool& tookByte, uint8_t& taken, PortError& failure) override
    {
        ++collects;
        Tell("collect");
        // Only for a read that has ended: on Windows, collecting one still
        // under way waits for its byte.
        EXPECT_EQ(State::Ended, state);
        settleWaits.push_back(0);  // what the default Collect, a Settle without a wait, would record
        return Finish(tookByte, taken, failure);
    }
    bool Settle(uint32_t waitMs, bool& tookByte, uint8_t& taken, PortError& failure) override
    {
        settleWaits.push_back(waitMs);
        Tell("settle " + std::to_string(waitMs));
        return Finish(tookByte, taken, failure);
    }

    // Lets go of the read, as closing the port does.
    void Forget() { state = State::Unarmed; }

private:
    bool Finish(bool& tookByte, uint8_t& taken, PortError& failure)
    {
        tookByte = false;
        const State was = state;
        state = State::Unarmed;
        if (was == State::Ended) {
            if (endedWithError) {
                m_errorAt = m_port.bytesWaitingCalls;
                failure = error;
                return false;
            }
            tookByte = endedWithByte;
            taken = byte;
        } else if (was == State::Pending && whenSettled == WhenSettled::TakesFirst &&
                   !m_port.incoming.empty()) {
            tookByte = true;
            taken = m_port.incoming.front();
            m_port.incoming.erase(m_port.incoming.begin());
        }
        return true;
    }

    void Tell(const std::string& call) const
    {
        if (onCall) {
            onCall(call);
        }
    }

    FakeSerialLink& m_port;
    int m_errorAt = -1;  // the port's count of error reports when a read ended with an error
};

class FakePushPort : public PushPort {
public:
    FakeSerialLink link;
    FakeWatch watch{link};
    bool reopens = false;  // whether the next attempts to open the port again succeed
    TakenSettings taken;   // what the port holds after a reopen that succeeds
    int closes = 0;
    int reopenAttempts = 0;
    std::function<void(const std::string&)> onCall;  // "close", "reopen", "reopen fails"

    SerialLink& Link() override { return link; }
    ArrivalWatch& Watch() override { return watch; }
    void Close() override
    {
        ++closes;
        watch.Forget();
        Tell("close");
    }
    bool Reopen() override
    {
        ++reopenAttempts;
        Tell(reopens ? "reopen" : "reopen fails");
        return reopens;
    }
    TakenSettings Taken() const override { return taken; }

    // Every call of the link, the watch and the port to one listener.
    void Follow(const std::function<void(const std::string&)>& listener)
    {
        link.onCall = watch.onCall = onCall = listener;
    }

private:
    void Tell(const std::string& call)
    {
        if (onCall) {
            onCall(call);
        }
    }
};
