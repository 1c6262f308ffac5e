// The serial port as the test plays it: the fake the broker reads and writes,
// the bytes that arrive at it and the trouble it is given, and what the broker
// must ask of it, read by read and write by write.
#pragma once

#include "expected_step.h"
#include "fake_serial_link.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class PortModel {
public:
    explicit PortModel(Expected& expected) : m_expected(expected) {}

    // The fake, for the handler and the poll.
    SerialLink& Link() { return m_fake; }

    // How many more bytes may arrive in this input.
    size_t Room() const;
    void Arrive(const std::vector<uint8_t>& bytes);
    // length bytes of a pattern that differs from one read piece to the next,
    // so that a piece stored in the wrong place shows.
    void ArrivePattern(size_t length);
    const std::vector<uint8_t>& Waiting() const { return m_fake.incoming; }

    // Trouble, from now on.
    void ToggleCountFailure() { m_fake.failBytesWaiting = !m_fake.failBytesWaiting; }
    void ToggleWriteFailure() { m_fake.failWrite = !m_fake.failWrite; }
    void FailNextRead() { m_fake.failReadAfter = static_cast<int>(m_fake.readRequests.size()); }
    // The next read not yet limited gets at most bytes (0: nothing).
    void LimitRead(int32_t bytes) { m_fake.readLimits.push_back(bytes); }
    // The next write not yet scripted stops at bytes, given up at its bound.
    void TimeOutWrite(int32_t bytes) { m_fake.writeTimeouts.push_back(bytes); }
    // What every failing call says from now on: one of a few codes and texts.
    void SetFailure(uint8_t pick);
    void Heal();

    // What a poll must ask: everything waiting, in pieces of at most
    // READ_CHUNK, until the port fails or a read brings nothing. Returns how
    // many bytes it gets.
    size_t ExpectReads();
    // What a valid send of count bytes must write: false when the port fails
    // it, else written is what went out.
    bool ExpectWrite(const uint8_t* bytes, int32_t count, int32_t& written);

    // Forgets what the fake recorded, for the next step.
    void Begin();
    // The fake's writes and reads of this step against the model's.
    void Check(int step) const;

private:
    Expected& m_expected;
    FakeSerialLink m_fake;
    size_t m_arrived = 0;      // in this input
    size_t m_readsBefore = 0;  // reads the fake recorded before this step
};
