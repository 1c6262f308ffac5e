// A client of the fewest platform calls the protocol allows, on the thread
// that registered: it ticks on the performance counter, sleeps until a post
// or the next tick, and copies each burst straight out of the ring. Beside the
// library it shows what the broker itself costs; beside the bare loops, what
// the broker and the protocol add to the platform.
#pragma once

#include "broker_client.h"
#include "burst_source.h"
#include "shared_block_win32.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

class MinimalClient {
public:
    // Maps the broker's block. Throws std::runtime_error, with the system's
    // error code, when it cannot.
    explicit MinimalClient(const BrokerInfo& broker);
    MinimalClient(const MinimalClient&) = delete;
    MinimalClient& operator=(const MinimalClient&) = delete;

    // Bursts as they reach this thread, ticking every tickSeconds while none
    // has. The client must outlive the source.
    BurstSource Bursts(double tickSeconds);
    // Bursts as a push broker sends them, without a tick: one wait for a post
    // and a copy out of the ring each.
    BurstSource PushedBursts();

    // Requests of at most a send buffer each, the buffer taken by setting
    // SendFlag from 0 to this thread's id, each reply awaited. A claim that
    // finds the flag still set (the broker clears it only after its reply to
    // the request before) spins until it is clear.
    void Send(const uint8_t* data, size_t size);

    // Of the claims of all sends so far, those that found SendFlag set.
    size_t Claims() const { return m_claims; }
    size_t ClaimsFoundHeld() const { return m_claimsFoundHeld; }

private:
    // Never ticks when tickSeconds is 0.
    bool Receive(std::vector<uint8_t>& bytes, double tickSeconds);

    DWORD m_broker;
    SharedBlock m_block;
    size_t m_claims = 0;
    size_t m_claimsFoundHeld = 0;
};
