// The one exception the client library throws. Its kind says what went wrong
// in terms a caller can act on; its text says it in plain words for a person.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

enum class ClientErrorKind {
    NoBroker,        // no broker found, or the thread named is not one
    BrokerGone,      // the broker ended while we were talking to it
    TimedOut,        // no reply within the time-out
    Refused,         // the tag is held by another client that still runs
    SendBufferBusy,  // another client kept the send buffer past the time-out
    NotRegistered,   // a send before any registration (the broker would drop it)
    BadReply,        // a send the port did not take whole, or a reply the protocol does not allow
    System,          // a system call failed; the text carries its error code
    BadArgument,     // the caller asked for something that cannot be (settings no port can hold)
    SeveralBrokers,  // more than one broker answers where the caller meant one
    LineServed       // a broker being started found its port number served by another that runs
};

class ClientError : public std::runtime_error {
public:
    ClientError(ClientErrorKind kind, const std::string& text, size_t bytesWritten = 0)
        : std::runtime_error(text), m_kind(kind), m_bytesWritten(bytesWritten)
    {
    }
    ClientErrorKind Kind() const { return m_kind; }

    // For a failure of BrokerClient::Send: how many of the bytes it was given
    // reached the port, as the broker's replies said, before it failed. They
    // are the first ones; the rest, from this offset on, did not go, unless
    // the request whose reply never came (TimedOut, BrokerGone) was written
    // after all. 0 for every other failure.
    size_t BytesWritten() const { return m_bytesWritten; }

private:
    ClientErrorKind m_kind;
    size_t m_bytesWritten;
};
