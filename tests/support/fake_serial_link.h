// A scripted serial port for the protocol and the poll: bytes waiting, what
// each read and write returns, failures on demand, and a record of every call.
#pragma once

#include "serial_link.h"
#include "shared_port_area.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class FakeSerialLink : public SerialLink {
public:
    std::vector<uint8_t> incoming;        // bytes waiting at the port
    std::deque<int32_t> readLimits;       // caps the next reads' results (0: a read that gets nothing)
    // Replace the count the next reads report, whatever they really moved
    // (one more than was asked, say); the bytes moved leave incoming all the same.
    std::deque<int32_t> readClaims;
    std::deque<int32_t> writeLimits;      // caps the next writes (0: a write that takes nothing)
    // The next writes stop at this many bytes and report that they were
    // given up at their bound; -1: none.
    std::deque<int32_t> writeTimeouts;
    bool failBytesWaiting = false;
    int failReadAfter = -1;               // the read with this index fails; -1: none
    bool failWrite = false;
    PortError failure = {21, "The device is not ready.\r\n"};

    // Told of every call as it is made ("count", "read 3", "write 4"), for a
    // test that follows the calls in order; may change the script meanwhile.
    std::function<void(const std::string&)> onCall;

    int bytesWaitingCalls = 0;            // every count asked for, failed ones too
    std::vector<int32_t> readRequests;    // count asked for by each read
    std::vector<std::vector<uint8_t> > writes;  // the bytes each write took
    std::vector<int32_t> sendFlagAtWrite;  // the block's SendFlag at each write, when mapped

    bool BytesWaiting(int32_t& waiting, PortError& error) override
    {
        ++bytesWaitingCalls;
        Tell(failBytesWaiting ? "count fails" : "count", -1);
        if (failBytesWaiting) {
            error = failure;
            return false;
        }
        waiting = static_cast<int32_t>(incoming.size());
        return true;
    }

    bool Read(uint8_t* buffer, int32_t count, int32_t& got, PortError& error) override
    {
        readRequests.push_back(count);
        Tell("read ", count);
        if (failReadAfter == static_cast<int>(readRequests.size()) - 1) {
            error = failure;
            return false;
        }
        got = count < static_cast<int32_t>(incoming.size()) ? count
                                                            : static_cast<int32_t>(incoming.size());
        if (!readLimits.empty()) {
            got = got < readLimits.front() ? got : readLimits.front();
            readLimits.pop_front();
        }
        for (int32_t i = 0; i < got; ++i) {
            buffer[i] = incoming[static_cast<size_t>(i)];
        }
        incoming.erase(incoming.begin(), incoming.begin() + got);
        if (!readClaims.empty()) {
            got = readClaims.front();
            readClaims.pop_front();
        }
        return true;
    }

    bool Write(const uint8_t* buffer, int32_t count, int32_t& written, bool& timedOut,
               PortError& error) override
    {
        if (g_sharedArea != nullptr) {
            sendFlagAtWrite.push_back(g_sharedArea->SendFlag);
        }
        Tell(failWrite ? "write fails " : "write ", count);
        if (failWrite) {
            error = failure;
            return false;
        }
        written = count;
        if (!writeLimits.empty()) {
            written = written < writeLimits.front() ? written : writeLimits.front();
            writeLimits.pop_front();
        }
        timedOut = false;
        if (!writeTimeouts.empty()) {
            if (writeTimeouts.front() >= 0) {
                written = written < writeTimeouts.front() ? written : writeTimeouts.front();
                timedOut = true;
            }
            writeTimeouts.pop_front();
        }
        writes.push_back(std::vector<uint8_t>(buffer, buffer + written));
        return true;
    }

private:
    // A string only for a test that listens: the fuzz model calls these by the million.
    void Tell(const char* call, int32_t count)
    {
        if (onCall) {
            onCall(count < 0 ? std::string(call) : call + std::to_string(count));
        }
    }
};
