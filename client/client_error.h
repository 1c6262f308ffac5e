// The one exception the client library throws. Its kind says what went wrong
// in terms a caller can act on; its text says it in plain words for a person.
#pragma once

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
    System           // a system call failed; the text carries its error code
};

class ClientError : public std::runtime_error {
public:
    ClientError(ClientErrorKind kind, const std::string& text)
        : std::runtime_error(text), m_kind(kind)
    {
    }
    ClientErrorKind Kind() const { return m_kind; }

private:
    ClientErrorKind m_kind;
};
