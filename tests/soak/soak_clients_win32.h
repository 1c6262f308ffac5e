// The controller's side of the client processes: starting them (this exe
// with --client), reading what they write, and waiting for their word.
#pragma once

#include "child_process_win32.h"
#include "soak_args.h"
#include "soak_report.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class SoakClients {
public:
    // Starts a client; false, with the reason in error, when it cannot be started.
    bool Start(const ClientArgs& args, std::string& error);

    // Takes what every client has written since the last look.
    void Collect();

    // Waits until the client has written line; false when it reports an
    // error, ends or the time-out passes first. between runs at each look,
    // so that nothing else is left unread meanwhile.
    bool WaitForLine(size_t index, const char* line, DWORD timeoutMs, const std::function<void()>& between);

    // The first client that has reported an error or ended, as "client N
    // (role)"; "" when every one still runs.
    std::string FirstFailed();

    // Waits for the end of every client of the roles chosen; the first that
    // does not end within the time-out, as "client N (role)", or "".
    std::string WaitForEnd(const std::function<bool(ClientRole)>& chosen, DWORD timeoutMs);

    // Ends every client at once and prints what each said.
    void KillAndShow();

    size_t Count() const { return m_clients.size(); }
    const ClientArgs& Args(size_t index) const { return m_clients[index].args; }

    // After every client has ended.
    std::vector<ClientOutcome> Outcomes() const;

private:
    struct Client {
        ClientArgs args;
        std::unique_ptr<ChildProcess> process;
        std::string output;
    };

    std::vector<Client> m_clients;
};

// "client N (role)", as the soak names a client in what it prints.
std::string ClientName(const ClientArgs& args);
