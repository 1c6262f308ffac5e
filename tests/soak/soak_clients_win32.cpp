#include "soak_clients_win32.h"

#include "exe_dir_win32.h"
#include "soak_result.h"

#include <cstdio>

std::string ClientName(const ClientArgs& args)
{
    return "client " + std::to_string(args.id) + " (" + RoleName(args.role) + ")";
}

bool SoakClients::Start(const ClientArgs& args, std::string& error)
{
    Client client;
    client.args = args;
    client.process.reset(new ChildProcess());
    if (!client.process->Start(ExeDir() + "broker_soak.exe " + ClientCommandLine(args))) {
        error = client.process->Error();
        return false;
    }
    m_clients.push_back(std::move(client));
    return true;
}

void SoakClients::Collect()
{
    for (Client& client : m_clients) {
        client.output += client.process->ReadAvailable();
    }
}

bool SoakClients::WaitForLine(size_t index, const char* line, DWORD timeoutMs, const std::function<void()>& between)
{
    Client& client = m_clients[index];
    const DWORD start = GetTickCount();
    for (;;) {
        between();
        client.output += client.process->ReadAvailable();
        if (client.output.find(line) != std::string::npos) {
            return true;
        }
        if (client.output.find(LINE_ERROR) != std::string::npos || client.process->Wait(0) ||
            GetTickCount() - start >= timeoutMs) {
            return false;
        }
        Sleep(10);
    }
}

std::string SoakClients::FirstFailed()
{
    for (Client& client : m_clients) {
        if (client.output.find(LINE_ERROR) != std::string::npos || client.process->Wait(0)) {
            return ClientName(client.args);
        }
    }
    return "";
}

std::string SoakClients::WaitForEnd(const std::function<bool(ClientRole)>& chosen, DWORD timeoutMs)
{
    for (Client& client : m_clients) {
        if (chosen(client.args.role) && !client.process->Wait(timeoutMs)) {
            return ClientName(client.args);
        }
    }
    return "";
}

void SoakClients::KillAndShow()
{
    Collect();
    for (Client& client : m_clients) {
        client.process->Kill();
        std::printf("--- client %d (%s) said:\n%s", client.args.id, RoleName(client.args.role).c_str(),
                    client.output.c_str());
    }
}

std::vector<ClientOutcome> SoakClients::Outcomes() const
{
    std::vector<ClientOutcome> outcomes;
    for (const Client& client : m_clients) {
        outcomes.push_back(ClientOutcome{client.args, client.process->ExitCode(), client.output});
    }
    return outcomes;
}
