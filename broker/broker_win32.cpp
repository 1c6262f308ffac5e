#include "broker_win32.h"

#include "broker_platform.h"
#include "broker_usage.h"
#include "client_platform_win32.h"
#include "client_table.h"
#include "command_line.h"
#include "line_claim.h"
#include "line_claim_win32.h"
#include "message_loop_win32.h"
#include "message_protocol.h"
#include "port_opening_win32.h"
#include "port_poll.h"
#include "published_line.h"
#include "push_mode.h"
#include "push_port_win32.h"
#include "serial_link_win32.h"
#include "serial_port.h"
#include "settings_taken.h"
#include "shared_block_win32.h"
#include "shared_port_area.h"
#include "status_block_win32.h"
#include "status_counting_win32.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <memory>

namespace {

char g_logBuffer[4096];

// What the broker holds from start-up to its end, or, when start-up failed,
// only the exit code that says where.
struct BrokerResources {
    int exitCode = 0;  // 0 when everything below was acquired
    std::unique_ptr<CSerialPort> port;
    // Clients map the same block by its name; g_sharedArea points into it.
    SharedBlock block;
    // Made only when the broker publishes its status; Area() null otherwise.
    StatusBlock status;
    // What the port took at start-up: read back in push mode and when the
    // status publishes it, else what was asked.
    TakenSettings taken;
    PublishedLine publishedLine;  // what the status block says of the line
    BrokerSettings settings = {0, 0};
};

// The log goes out byte for byte: a text-mode stream would turn each "\n"
// into "\r\n" and the lines that already end in "\r\n" into "\r\r\n". It is
// buffered and flushed only where broker_platform.h says, so a pipe or file
// gets each message's lines in one write, where an unbuffered stream would
// cost a system call per character.
void SetUpLog()
{
    std::setvbuf(stdout, g_logBuffer, _IOFBF, sizeof g_logBuffer);
    _setmode(_fileno(stdout), _O_BINARY);
}

PortOpening OpeningOf(const CommandLine& commandLine)
{
    PortOpening opening;
    opening.name = commandLine.portName;
    opening.baudRate = commandLine.baudRate;
    opening.settings = commandLine.portSettings;
    opening.settingsGiven = commandLine.lineGiven;
    opening.io = commandLine.push ? PortIo::Overlapped : PortIo::Synchronous;
    return opening;
}

// 0 for a block that was made and mapped, else the exit code that says which step failed.
int ExitCodeOfMapping(MappingFailure failure)
{
    switch (failure) {
    case MappingFailure::Naming:
        return EXIT_SHARED_AREA_NOT_CREATED;
    case MappingFailure::Mapping:
        return EXIT_SHARED_AREA_NOT_MAPPED;
    case MappingFailure::None:
        break;
    }
    return 0;
}

// Opens and configures the port, for overlapped I/O in push mode; 0, or the
// exit code of a port that cannot be had or will not take the settings the
// command line asked for. A port that opens but refuses its settings is
// still served, with whatever settings it then has, unless the command line
// asked for settings of its own.
int OpenBrokerPort(BrokerResources& resources, const CommandLine& commandLine)
{
    resources.port.reset(new CSerialPort());
    PortError error;
    const OpenSteps steps = OpenPortAs(*resources.port, OpeningOf(commandLine), error);
    if (!steps.configured) {
        std::printf("Handle Exception, Message:%s\n", error.text.c_str());
        if (!steps.opened && commandLine.LogNamesPort()) {
            std::fputs(PortNotOpened(commandLine.portName, error.text).c_str(), stdout);
        }
    }
    const std::string settingsText = DescribePortSettings(commandLine.portSettings);
    switch (JudgeOpening(steps, commandLine.lineGiven)) {
    case OpenVerdict::NotOpened:
        return EXIT_PORT_NOT_OPENED;
    case OpenVerdict::SettingsRefused:
        // Settings asked for outright are what the device needs: serving it
        // with others would only garble every byte.
        std::printf("Line settings refused: %s\n", settingsText.c_str());
        return EXIT_LINE_SETTINGS_REFUSED;
    case OpenVerdict::Served:
        break;
    }
    std::printf("hCom->Open success\n");
    if (commandLine.lineGiven) {
        std::printf("Line settings: %s\n", settingsText.c_str());
    }
    if (!SetPortQueues(*resources.port, error)) {
        LogPortError("SetQueueSizes", error);
    }
    return 0;
}

// Makes the status block and starts its counts afresh (a block an earlier
// broker left keeps its contents); 0, or the exit code of a block that
// cannot be had. The broker's counts go into it from then on.
int StartStatusBlock(BrokerResources& resources)
{
    resources.status = StatusBlock::Create(StatusAreaName(resources.settings.portNumber));
    const int exitCode = ExitCodeOfMapping(resources.status.Mapping().Failure());
    if (exitCode != 0) {
        return exitCode;
    }
    SetStatusSystem(Win32StatusSystem());
    StartStatus(*resources.status.Area(), StatusClockMs());
    return 0;
}

// What the port took, as the write bound and the status need it; a broker
// that publishes its line says so when that is not what it asked for.
void TakeLine(BrokerResources& resources, const CommandLine& commandLine)
{
    const PortOpening opening = OpeningOf(commandLine);
    resources.taken.baudRate = opening.baudRate;
    resources.taken.settings = opening.settings;
    if (commandLine.push || resources.settings.status) {
        resources.taken = ReadTaken(*resources.port, opening);
    }
    if (resources.settings.status) {
        std::printf("%s", SettingsTakenLine(opening.settings, resources.taken.settings).c_str());
    }
    resources.publishedLine = PublishedLine(resources.status.Area(), StatusClockMs);
    resources.publishedLine.Start(resources.taken, commandLine.push);
}

// Acquires, in this order and with these log lines, everything the broker
// keeps for its whole run; stops at the first step that fails, whose fixed
// exit code it returns. Sets g_sharedArea and the client table's platform.
BrokerResources StartUp(const CommandLine& commandLine)
{
    BrokerResources resources;
    resources.exitCode = ClaimPortNumber(commandLine.portName, PortNumberFromName(commandLine.portName));
    if (resources.exitCode != 0) {
        return resources;
    }
    resources.exitCode = OpenBrokerPort(resources, commandLine);
    if (resources.exitCode != 0) {
        return resources;
    }

    // KERNEL32 stays loaded for its OpenThread entry until the normal exit.
    const bool openThreadFound = LoadOpenThreadEntry();
    SetClientPlatform(BrokerClientPlatform(Win32ClientPlatform(), openThreadFound));
    // Push mode's rules are ours: a client that stops taking notifications
    // must not cost every burst a second. Without it the broker keeps the
    // retries its log readers know.
    SetStuckClients(commandLine.push ? StuckClients::TryOncePerBurst : StuckClients::RetryEveryBurst);

    resources.settings = {PortNumberFromName(commandLine.portName), commandLine.baudRate,
                          commandLine.push, commandLine.PublishesStatus(), commandLine.stay};
    resources.block = SharedBlock::Create(resources.settings.portNumber);
    resources.exitCode = ExitCodeOfMapping(resources.block.Mapping().Failure());
    if (resources.exitCode != 0) {
        return resources;
    }
    g_sharedArea = resources.block.Area();
    if (resources.settings.status) {
        resources.exitCode = StartStatusBlock(resources);
        if (resources.exitCode != 0) {
            return resources;
        }
    }
    TakeLine(resources, commandLine);
    std::printf("Open ComPort=%s,BaudRate=%d ... ...\r\n", commandLine.portName.c_str(),
                static_cast<int>(commandLine.baudRate));

    MSG msg;
    PeekMessageA(&msg, NULL, WM_USER, WM_USER, PM_NOREMOVE);  // gives the thread its queue
    return resources;
}

// Push mode: the port is read as bytes arrive, and a line that goes away is
// taken back when it returns, its state published as it changes.
void ServePushMode(BrokerResources& resources, const CommandLine& commandLine)
{
    PushPortWin32 port(*resources.port, OpeningOf(commandLine), resources.taken);
    PushMode mode(port, resources.settings, commandLine.portName, resources.publishedLine,
                  []() { return static_cast<uint32_t>(GetTickCount()); });
    ServePushed(mode, port);
}

}  // namespace

int RunBroker(int argc, const char* const* argv)
{
    SetUpLog();
    const CommandLine commandLine = ParseCommandLine(argc, argv);
    if (AnswerHelpOrVersion(commandLine, stdout)) {
        return 0;
    }
    SetReadLines(!commandLine.quietReads);
    if (!commandLine.unknownOption.empty()) {
        std::printf("Unknown option: %s\n", commandLine.unknownOption.c_str());
        return EXIT_UNKNOWN_OPTION;
    }
    if (!commandLine.badLine.empty()) {
        std::printf("Bad option: %s\n", commandLine.badLine.c_str());
        return EXIT_UNKNOWN_OPTION;
    }
    BrokerResources resources = StartUp(commandLine);
    if (resources.exitCode != 0) {
        return resources.exitCode;
    }
    if (resources.settings.push) {
        ServePushMode(resources, commandLine);
    } else {
        SerialPortLink portLink(*resources.port, resources.settings.baudRate);
        ServeMessages(resources.settings, portLink);
    }

    std::printf("Exit!");
    ReleaseOpenThreadEntry();
    return 0;
}
