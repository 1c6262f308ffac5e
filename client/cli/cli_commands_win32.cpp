#include "cli_commands_win32.h"

#include "broker_client.h"
#include "cli_console_win32.h"
#include "cli_status_win32.h"
#include "cli_format.h"
#include "exe_dir_win32.h"
#include "exit_status.h"
#include "line_watch.h"
#include "port_number.h"
#include "stop_request_win32.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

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

std::string DefaultBrokerExe()
{
    return ExeDir() + BROKER_EXE_NAME;
}

ClientOptions OptionsOf(const CliCommand& command)
{
    return ClientOptionsWith(command.timeoutMs, command.tickMs);
}

std::string Describe(const BrokerInfo& broker)
{
    return "the broker on port " + std::to_string(broker.portNumber);
}

int List(const CliCommand& command)
{
    const BrokerChoice choice =
        ChooseBroker(command.broker, GatherBrokers(command.broker, command.timeoutMs), CHOOSE_WITH_OPTIONS);
    for (const BrokerInfo& broker : choice.named) {
        BrokerClient client(broker, OptionsOf(command));
        std::printf("%s\n", ListLine(broker, client.WritePos()).c_str());
        BrokerLine line;
        if (client.Line(line)) {
            std::printf("  line: %s\n", LineText(line).c_str());
        }
    }
    if (choice.named.empty()) {
        std::fprintf(stderr, "broker_cli: %s\n", choice.whyNot.c_str());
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
    while (!StopRequested() && !deadline.Passed()) {
        if (command.seconds == 0 && (TakeInputLine(line) || InputEnded())) {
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

// A broker whose line is gone answers a send with nothing written, which
// alone reads like a port that would not write; its published line says why.
std::string WhyUnsent(const BrokerClient& client, const ClientError& error)
{
    BrokerLine line;
    try {
        if (error.BytesWritten() == 0 && client.Line(line) && !line.up) {
            return std::string("the line is down (the broker opens its port again once it is back): ") +
                   error.what();
        }
    } catch (const ClientError&) {
        // a status that cannot be read adds nothing to the send's own failure
    }
    return error.what();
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
    try {
        client.Send(data.data(), data.size());
    } catch (const ClientError& error) {
        throw ClientError(error.Kind(), WhyUnsent(client, error), error.BytesWritten());
    }
    client.Unregister();
    std::printf("sent %lu bytes through %s\n", static_cast<unsigned long>(data.size()),
                Describe(client.Broker()).c_str());
    return EXIT_DONE;
}

// Says when a broker that publishes its line sees it go and come back, in
// the monitor's own stream, between the bursts.
class LineNotes {
public:
    explicit LineNotes(const BrokerClient& client) : m_client(client)
    {
        BrokerLine first;
        m_known = client.Line(first);
        m_watch = LineWatch(first);
    }

    void Look()
    {
        BrokerLine line;
        if (!m_known || !m_client.Line(line)) {
            return;
        }
        for (const LineEvent event : m_watch.Look(line)) {
            std::printf("%s [line %s]\n", FormatClock(Now()).c_str(), event == LineEvent::Lost ? "down" : "back");
        }
    }

private:
    const BrokerClient& m_client;
    bool m_known = false;
    LineWatch m_watch;
};

int Monitor(BrokerClient& client, const CliCommand& command)
{
    client.Register(command.tag);
    std::printf("monitoring %s as tag %u\n", Describe(client.Broker()).c_str(), command.tag);
    const Deadline deadline(command.seconds);
    int64_t lost = 0;
    RingBurst burst;
    LineNotes line(client);
    // Looks at least once, however short the time: a monitor whose time ran
    // out while it registered still shows the burst that was waiting.
    do {
        line.Look();
        if (client.Receive(burst, 100)) {
            line.Look();
            lost += burst.lost;
            std::fputs(FormatBurst(Now(), burst, command.format).c_str(), stdout);
        }
    } while (!StopRequested() && !deadline.Passed());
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
    while (!StopRequested()) {
        while (TakeInputLine(line)) {
            client.Send(line + command.lineEnd);
        }
        if (InputEnded() && endedAt == 0) {
            endedAt = GetTickCount();
        }
        if (endedAt != 0 && GetTickCount() - endedAt >= lingerMs && !TakeInputLine(line)) {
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

// Which running broker serves the port number a start was refused for, as
// far as one answers: "; it is served by the broker of process 1312, ...".
std::string ServedBy(const CliCommand& command)
{
    const int32_t number = PortNumberFromName(command.portName);
    std::string text;
    for (const BrokerInfo& broker : FindBrokers(command.timeoutMs)) {
        if (broker.portNumber == number) {
            text += (text.empty() ? "; it is served by the broker of " : "; and by that of ") + std::string("process ") +
                    std::to_string(broker.processId) + ", thread " + std::to_string(broker.threadId) + ", " +
                    std::to_string(broker.baudRate) + " baud, " + ModeText(broker);
        }
    }
    return text.empty() ? "; no broker on it answered" : text + " (broker_cli --port " + std::to_string(number) +
                                                              " status tells more)";
}

int Start(const CliCommand& command)
{
    const std::string exe = command.exePath.empty() ? DefaultBrokerExe() : command.exePath;
    BrokerStartOptions options;
    options.mode = command.push ? BrokerMode::Push : BrokerMode::Ticked;
    options.line = command.line;
    options.status = command.status;
    options.stay = command.stay;
    options.quietReads = command.quietReads;
    BrokerInfo broker;
    try {
        broker = StartBroker(exe, command.portName, command.baudRate, command.logPath, command.timeoutMs, options);
    } catch (const ClientError& error) {
        if (error.Kind() != ClientErrorKind::LineServed) {
            throw;
        }
        throw ClientError(error.Kind(), error.what() + ServedBy(command));
    }
    std::printf("started the broker on %s: process %lu, thread %lu, port number %ld, %ld baud, %s%s, %s\n",
                command.portName.c_str(), static_cast<unsigned long>(broker.processId),
                static_cast<unsigned long>(broker.threadId), static_cast<long>(broker.portNumber),
                static_cast<long>(broker.baudRate), ModeText(broker),
                command.stay ? ", stays until told to quit" : "",
                command.logPath.empty() ? "no log (--log FILE keeps one)"
                                        : ("log in " + command.logPath).c_str());
    BrokerLine line;
    if (ReadBrokerLine(broker, line)) {
        std::printf("  line: %s\n", LineText(line).c_str());
    }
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

int Run(const CliCommand& command)
{
    switch (command.kind) {
    case CliCommandKind::List:
        return List(command);
    case CliCommandKind::Start:
        return Start(command);
    default:
        break;
    }
    BrokerClient client(LocateBroker(command.broker, command.timeoutMs, CHOOSE_WITH_OPTIONS),
                        OptionsOf(command));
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
    case CliCommandKind::Status:
        return ShowStatus(client, command);
    case CliCommandKind::Top:
        return ShowTop(client);
    default:
        return Quit(client, command);
    }
}

}  // namespace

int RunCliCommand(const CliCommand& command)
{
    CatchStopRequests();
    try {
        return Run(command);
    } catch (const ClientError& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "broker_cli: %s\n", error.what());
        return ExitStatusOf(error.Kind());
    }
}
