#include "cli_commands_win32.h"

#include "broker_client.h"
#include "cli_format.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::atomic<bool> g_stopRequested(false);

BOOL WINAPI OnConsoleControl(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        // Ending the loops lets the command unregister before the process ends.
        g_stopRequested = true;
        return TRUE;
    }
    return FALSE;
}

// Typed lines, read by a thread of their own so that receiving goes on while
// the reader waits for the keyboard.
class InputLines {
public:
    InputLines()
    {
        std::thread reader([this]() { ReadAll(); });
        reader.detach();  // a read that never returns must not hold up the exit
    }
    bool Take(std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_lines.empty()) {
            return false;
        }
        line = m_lines.front();
        m_lines.pop_front();
        return true;
    }
    bool Ended() const { return m_ended; }

private:
    void ReadAll()
    {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line[line.size() - 1] == '\r') {
                line.erase(line.size() - 1);
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(line);
        }
        m_ended = true;
    }

    std::mutex m_mutex;
    std::deque<std::string> m_lines;
    std::atomic<bool> m_ended{false};
};

// The whole process lives as long as the command, so the input reader may
// outlive any one object.
InputLines& Input()
{
    static InputLines* input = new InputLines;
    return *input;
}

class Deadline {
public:
    explicit Deadline(uint32_t seconds) : m_start(GetTickCount()), m_ms(seconds * 1000u) {}
    bool Passed() const { return m_ms != 0 && GetTickCount() - m_start >= m_ms; }

private:
    DWORD m_start;
    DWORD m_ms;
};

ClockTime Now()
{
    SYSTEMTIME time;
    GetLocalTime(&time);
    return ClockTime{time.wHour, time.wMinute, time.wSecond, time.wMilliseconds};
}

std::string ExeDir()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(NULL, path, MAX_PATH);
    const std::string full(path, length);
    return full.substr(0, full.find_last_of("\\/") + 1);
}

std::string DefaultBrokerExe()
{
    return ExeDir() + BROKER_EXE_NAME;
}

// The brokers the options name: the thread given, or every one running; of
// those, with --port, only the one on that port number.
std::vector<BrokerInfo> Candidates(const CliCommand& command)
{
    std::vector<BrokerInfo> brokers;
    if (command.haveBrokerThread) {
        brokers.push_back(ProbeBroker(command.brokerThread, command.timeoutMs));
    } else {
        brokers = FindBrokers(command.timeoutMs);
    }
    std::vector<BrokerInfo> named;
    for (const BrokerInfo& broker : brokers) {
        if (!command.havePortNumber || broker.portNumber == command.portNumber) {
            named.push_back(broker);
        }
    }
    return named;
}

BrokerInfo Locate(const CliCommand& command)
{
    // A thread named outright is the broker, whatever --port says.
    if (command.haveBrokerThread) {
        return ProbeBroker(command.brokerThread, command.timeoutMs);
    }
    const std::vector<BrokerInfo> found = Candidates(command);
    const std::string where =
        command.havePortNumber ? " on port " + std::to_string(command.portNumber) : "";
    if (found.empty()) {
        throw ClientError(ClientErrorKind::NoBroker, "no broker found" + where);
    }
    if (found.size() > 1) {
        throw ClientError(ClientErrorKind::NoBroker,
                          std::to_string(found.size()) + " brokers found" + where +
                              "; choose one with --port or --broker");
    }
    return found[0];
}

ClientOptions OptionsOf(const CliCommand& command)
{
    ClientOptions options;
    options.replyTimeoutMs = command.timeoutMs;
    options.sendBufferTimeoutMs = command.timeoutMs;
    options.tickIntervalMs = command.tickMs;
    return options;
}

std::string Describe(const BrokerInfo& broker)
{
    return "the broker on port " + std::to_string(broker.portNumber);
}

int List(const CliCommand& command)
{
    const std::vector<BrokerInfo> brokers = Candidates(command);
    for (const BrokerInfo& broker : brokers) {
        BrokerClient client(broker, OptionsOf(command));
        std::printf("broker: process %lu, thread %lu, port number %ld, %ld baud, WritePos %ld\n",
                    static_cast<unsigned long>(broker.processId),
                    static_cast<unsigned long>(broker.threadId),
                    static_cast<long>(broker.portNumber), static_cast<long>(broker.baudRate),
                    static_cast<long>(client.WritePos()));
    }
    if (brokers.empty()) {
        std::fprintf(stderr, "broker_cli: no broker found\n");
        return EXIT_NO_BROKER;
    }
    return EXIT_DONE;
}

int Query(BrokerClient& client, const CliCommand& command)
{
    const bool taken = client.IsTagTaken(command.tag);
    std::printf("tag %u is %s (%s, %ld baud)\n", command.tag,
                taken ? "taken by a running client" : "free", Describe(client.Broker()).c_str(),
                static_cast<long>(client.Broker().baudRate));
    return EXIT_DONE;
}

int Hold(BrokerClient& client, const CliCommand& command)
{
    client.Register(command.tag);
    if (command.seconds != 0) {
        std::printf("holding tag %u at %s for %lu s\n", command.tag,
                    Describe(client.Broker()).c_str(), static_cast<unsigned long>(command.seconds));
    } else {
        std::printf("holding tag %u at %s until Enter, end of input or Ctrl-C\n", command.tag,
                    Describe(client.Broker()).c_str());
    }
    const Deadline deadline(command.seconds);
    std::string line;
    RingBurst burst;
    while (!g_stopRequested && !deadline.Passed()) {
        if (command.seconds == 0 && (Input().Take(line) || Input().Ended())) {
            break;
        }
        // Bursts are announced to every registered client; taking them keeps
        // this thread's queue short.
        client.Receive(burst, 100);
    }
    client.Unregister();
    std::printf("gave up tag %u\n", command.tag);
    return EXIT_DONE;
}

int Send(BrokerClient& client, const CliCommand& command)
{
    std::vector<uint8_t> data = command.data;
    if (!command.filePath.empty()) {
        std::ifstream file(command.filePath, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "broker_cli: cannot read %s\n", command.filePath.c_str());
            return EXIT_OTHER_FAILURE;
        }
        data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (data.empty()) {
            std::fprintf(stderr, "broker_cli: %s is empty\n", command.filePath.c_str());
            return EXIT_OTHER_FAILURE;
        }
    }
    client.Register(command.tag);
    client.Send(data.data(), data.size());
    client.Unregister();
    std::printf("sent %lu bytes through %s\n", static_cast<unsigned long>(data.size()),
                Describe(client.Broker()).c_str());
    return EXIT_DONE;
}

int Monitor(BrokerClient& client, const CliCommand& command)
{
    client.Register(command.tag);
    std::printf("monitoring %s as tag %u\n", Describe(client.Broker()).c_str(), command.tag);
    const Deadline deadline(command.seconds);
    int64_t lost = 0;
    RingBurst burst;
    while (!g_stopRequested && !deadline.Passed()) {
        if (client.Receive(burst, 100)) {
            lost += burst.lost;
            std::fputs(FormatBurst(Now(), burst, command.format).c_str(), stdout);
        }
    }
    client.Unregister();
    if (lost > 0) {
        std::fprintf(stderr, "broker_cli: overrun: %lld received bytes were lost\n",
                     static_cast<long long>(lost));
        return EXIT_OVERRUN;
    }
    return EXIT_DONE;
}

// The bytes as they came, without the C runtime's text-mode line ends.
void WriteRaw(const std::vector<uint8_t>& bytes)
{
    std::fflush(stdout);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
              &written, NULL);
}

int Terminal(BrokerClient& client, const CliCommand& command)
{
    client.Register(command.tag);
    std::fprintf(stderr, "terminal on %s as tag %u: typed lines go to the port (Ctrl-C ends)\n",
                 Describe(client.Broker()).c_str(), command.tag);
    // Answers to the last lines of piped input still get a moment to arrive.
    const DWORD lingerMs = 1000;
    DWORD endedAt = 0;
    int64_t lost = 0;
    RingBurst burst;
    std::string line;
    while (!g_stopRequested) {
        while (Input().Take(line)) {
            client.Send(line + command.lineEnd);
        }
        if (Input().Ended() && endedAt == 0) {
            endedAt = GetTickCount();
        }
        if (endedAt != 0 && GetTickCount() - endedAt >= lingerMs && !Input().Take(line)) {
            break;
        }
        if (client.Receive(burst, 20)) {
            if (burst.lost > 0) {
                lost += burst.lost;
                std::fprintf(stderr, "\n[overrun: %lld bytes lost]\n", static_cast<long long>(burst.lost));
            }
            WriteRaw(burst.bytes);
        }
    }
    client.Unregister();
    return lost > 0 ? EXIT_OVERRUN : EXIT_DONE;
}

int Start(const CliCommand& command)
{
    const std::string exe = command.exePath.empty() ? DefaultBrokerExe() : command.exePath;
    const BrokerInfo broker =
        StartBroker(exe, command.portName, command.baudRate, command.logPath, command.timeoutMs);
    std::printf("started the broker on %s: process %lu, thread %lu, port number %ld, %ld baud\n",
                command.portName.c_str(), static_cast<unsigned long>(broker.processId),
                static_cast<unsigned long>(broker.threadId), static_cast<long>(broker.portNumber),
                static_cast<long>(broker.baudRate));
    return EXIT_DONE;
}

int Quit(BrokerClient& client, const CliCommand& command)
{
    client.QuitBroker();
    if (!client.WaitForBrokerEnd(command.timeoutMs)) {
        std::fprintf(stderr, "broker_cli: %s did not end within %lu ms\n",
                     Describe(client.Broker()).c_str(), static_cast<unsigned long>(command.timeoutMs));
        return EXIT_TIMED_OUT;
    }
    std::printf("%s has ended\n", Describe(client.Broker()).c_str());
    return EXIT_DONE;
}

int ExitStatusOf(ClientErrorKind kind)
{
    switch (kind) {
    case ClientErrorKind::NoBroker:
    case ClientErrorKind::BrokerGone:
        return EXIT_NO_BROKER;
    case ClientErrorKind::Refused:
        return EXIT_TAG_TAKEN;
    case ClientErrorKind::TimedOut:
        return EXIT_TIMED_OUT;
    case ClientErrorKind::SendBufferBusy:
        return EXIT_SEND_BUFFER_BUSY;
    default:
        return EXIT_OTHER_FAILURE;
    }
}

int Run(const CliCommand& command)
{
    switch (command.kind) {
    case CliCommandKind::Help:
        std::fputs(CLI_USAGE, stdout);
        return EXIT_DONE;
    case CliCommandKind::List:
        return List(command);
    case CliCommandKind::Start:
        return Start(command);
    default:
        break;
    }
    BrokerClient client(Locate(command), OptionsOf(command));
    switch (command.kind) {
    case CliCommandKind::Query:
        return Query(client, command);
    case CliCommandKind::Register:
        return Hold(client, command);
    case CliCommandKind::Send:
        return Send(client, command);
    case CliCommandKind::Monitor:
        return Monitor(client, command);
    case CliCommandKind::Terminal:
        return Terminal(client, command);
    default:
        return Quit(client, command);
    }
}

}  // namespace

int RunCliCommand(const CliCommand& command)
{
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    try {
        return Run(command);
    } catch (const ClientError& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "broker_cli: %s\n", error.what());
        return ExitStatusOf(error.Kind());
    }
}
