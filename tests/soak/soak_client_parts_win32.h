// What every client process of the soak works with: the controller's words
// (Pacing), the pace of its sends and ticks, its seat in the reader gate, and
// the failure that ends it with an error line.
#pragma once

#include "broker_client.h"
#include "owned_handle_win32.h"
#include "soak_result.h"
#include "soak_stream.h"
#include "soak_win32.h"

#include <windows.h>

#include <stdexcept>
#include <string>

class SoakFailure : public std::runtime_error {
public:
    explicit SoakFailure(const std::string& text) : std::runtime_error(text) {}
};

// After the device has stopped, a client that has heard of no new burst for
// this long (while ticking, unless the broker pushes) has everything.
const DWORD QUIET_MS = 1500;

// The library's options for every client of the soak.
ClientOptions SoakClientOptions();

// Writes one line for the controller.
void Say(const std::string& line);

// The controller's word to stop and to finish, and the controller itself: a
// client whose controller has gone would otherwise wait for ever for a word
// that never comes.
class Pacing {
public:
    // Throws SoakFailure when the events or the controller cannot be opened.
    explicit Pacing(uint32_t controller);

    // True once the controller has said to stop; throws if it has ended.
    bool StopSaid() const;
    // True once the device has sent its last stretch.
    bool TailSent() const { return WaitForSingleObject(m_tail.Get(), 0) == WAIT_OBJECT_0; }
    void WaitForFinish() const;

private:
    OwnedHandle m_stop;
    OwnedHandle m_tail;
    OwnedHandle m_finish;
    OwnedHandle m_controller;
};

// Ends a wait for the stream to go quiet that never does.
void ThrowIfNeverQuiet(DWORD since);

struct ClientRun;

// Paces one client's sends and numbers its frames. While the controller
// pulls the line, a send may be answered with nothing written: the sender
// says so in the gate, goes on with its work, and sends the same frame again
// a little later; a frame the port took only part of is not sent again.
class Sender {
public:
    explicit Sender(const ClientRun& run) : m_run(run) {}

    // Sends the next frame if its time has come; true if it tried.
    bool MaybeSend(BrokerClient& client);

private:
    const ClientRun& m_run;
    uint32_t m_seq = 0;
    double m_next = 0;  // no send before this
};

// Ticks the broker every few milliseconds whatever else the client does, as a
// client waiting for data would, so ticks mix with the other requests all
// through the run. A push broker is never ticked: it must deliver every byte
// with no request from anyone.
class Ticker {
public:
    explicit Ticker(const ClientArgs& args) : m_enabled(!args.push) {}

    void MaybeTick(BrokerClient& client);

private:
    bool m_enabled;
    DWORD m_last = GetTickCount();
};

// Every client of a push broker must have learnt that it pushes when it
// attached, or its Receive would tick it; and no client may take a broker in
// the default mode for a push broker, or nobody would tick it.
void CheckBrokerKind(const BrokerClient& client, const ClientArgs& args);

// The client's place in the reader gate: how far it has checked the stream,
// and whether the device is to wait for it at all.
class ReaderSeat {
public:
    // Throws SoakFailure when the controller's gate cannot be opened.
    ReaderSeat(uint32_t controller, int id);
    // Leaves the gate, however the client ends.
    ~ReaderSeat() { Leave(); }
    ReaderSeat(const ReaderSeat&) = delete;
    ReaderSeat& operator=(const ReaderSeat&) = delete;

    // Checks one burst (throws SoakFailure when it is not the stream's next
    // bytes) and tells the device how far this client has read.
    void Check(StreamChecker& checker, int32_t start, const uint8_t* bytes, size_t count);
    // Before unregistering: the device must not wait for a client that no longer reads.
    void Leave();
    // A send was answered with nothing written: the controller waits for one
    // in each outage.
    void TellUnsent();

private:
    NamedMapping m_mapping;
    ReaderGate* m_gate;
    int m_id;
};

// What each role works with.
struct ClientRun {
    const ClientArgs& args;
    ClientCounts& counts;
    const Pacing& pacing;
    ReaderSeat& seat;
};

// The start and the end of a client registered for the whole run (the anchor
// and the watcher): registered once the library has the broker's kind right,
// and the controller told; at the end, once it has read the stream to its
// end, the controller told so, and unregistered at its word.
void RegisterForTheRun(BrokerClient& client, const ClientRun& run);
void FinishTheRun(BrokerClient& client, const StreamChecker& checker, const ClientRun& run);

// The watcher's whole life (soak_watcher_win32.cpp); the other roles are in
// soak_client_win32.cpp.
void RunWatcher(const ClientRun& run);
