#include "broker_win32.h"

#include "arrival_watch_port_win32.h"
#include "broker_platform.h"
#include "broker_usage.h"
#include "client_platform_win32.h"
#include "client_table.h"
#include "command_line.h"
#include "line_claim.h"
#include "line_claim_win32.h"
#include "message_loop_win32.h"
#include "line_keeper.h"
#include "message_protocol.h"
#include "port_opening_win32.h"
#include "port_poll.h"
#include "push_link.h"
#include "serial_exception.h"
#include "serial_link_win32.h"
#include "serial_port.h"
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
    LineStatus line = {};  // what the status block says of the line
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

PortOpening OpeningOf(const CommandLine& line)
{
    PortOpening opening;
    opening.name = line.portName;
    opening.baudRate = line.baudRate;
    opening.line = line.line;
    opening.io = line.push ? PortIo::Overlapped : PortIo::Synchronous;
    return opening;
}

// Opens and configures the port, for overlapped I/O in push mode. configured
// tells whether the settings took; a port that opens but refuses them is
// still served, with whatever settings it then has, unless the command line
// asked for settings of its own.
std::unique_ptr<CSerialPort> OpenBrokerPort(const CommandLine& line, bool& configured)
{
    std::unique_ptr<CSerialPort> port(new CSerialPort());
    configured = true;
    try {
        OpenPortAs(*port, OpeningOf(line));
    } catch (CSerialException* exception) {
        std::printf("Handle Exception, Message:%s\n", exception->ErrorText().c_str());
        if (!port->IsOpen() && line.LogNamesPort()) {
            std::fputs(PortNotOpened(line.portName, exception->ErrorText()).c_str(), stdout);
        }
        delete exception;
        configured = false;
    }
    return port;
}

// The rate the port holds, for the write bound and the status: a port that
// refused the rate asked for keeps its own.
int32_t BaudRateReadBack(CSerialPort& port, int32_t asked)
{
    PortError error;
    DWORD baudRate = 0;
    if (!CallPort(error, [&]() { baudRate = port.ReadBaudRate(); })) {
        return asked;
    }
    return static_cast<int32_t>(baudRate);
}

// Maps the status block; 0, or the exit code of a block that cannot be had.
int MapBlock(MappingFailure failure)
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

void PublishLineStatus(BrokerResources& resources)
{
    if (resources.status.Area() != nullptr) {
        PublishLine(*resources.status.Area(), resources.line);
    }
}

void SetPortQueues(CSerialPort& port)
{
    PortError error;
    if (!CallPort(error, [&]() { port.SetQueueSizes(PORT_QUEUE_SIZE, PORT_QUEUE_SIZE); })) {
        LogPortError("SetQueueSizes", error);
    }
}

// Acquires, in this order and with these log lines, everything the broker
// keeps for its whole run; stops at the first step that fails, whose fixed
// exit code it returns. Sets g_sharedArea and the client table's platform.
BrokerResources StartUp(const CommandLine& line)
{
    BrokerResources resources;
    resources.exitCode = ClaimPortNumber(line.portName, PortNumberFromName(line.portName));
    if (resources.exitCode != 0) {
        return resources;
    }
    bool configured = false;
    resources.port = OpenBrokerPort(line, configured);
    if (!resources.port->IsOpen()) {
        resources.exitCode = EXIT_PORT_NOT_OPENED;
        return resources;
    }
    const std::string lineText = DescribePortSettings(line.line);
    if (line.lineGiven && !configured) {
        // Settings asked for outright are what the device needs: serving it
        // with others would only garble every byte.
        std::printf("Line settings refused: %s\n", lineText.c_str());
        resources.exitCode = EXIT_LINE_SETTINGS_REFUSED;
        return resources;
    }
    std::printf("hCom->Open success\n");
    if (line.lineGiven) {
        std::printf("Line settings: %s\n", lineText.c_str());
    }
    SetPortQueues(*resources.port);

    // KERNEL32 stays loaded for its OpenThread entry until the normal exit.
    const bool openThreadFound = LoadOpenThreadEntry();
    SetClientPlatform(BrokerClientPlatform(Win32ClientPlatform(), openThreadFound));
    // Push mode's rules are ours: a client that stops taking notifications
    // must not cost every burst a second. Without it the broker keeps the
    // retries its log readers know.
    SetStuckClients(line.push ? StuckClients::TryOncePerBurst : StuckClients::RetryEveryBurst);

    resources.settings = {PortNumberFromName(line.portName), line.baudRate, line.push,
                          line.PublishesStatus(), line.stay};
    resources.block = SharedBlock::Create(resources.settings.portNumber);
    resources.exitCode = MapBlock(resources.block.Mapping().Failure());
    if (resources.exitCode != 0) {
        return resources;
    }
    g_sharedArea = resources.block.Area();
    if (resources.settings.status) {
        resources.status = StatusBlock::Create(StatusAreaName(resources.settings.portNumber));
        resources.exitCode = MapBlock(resources.status.Mapping().Failure());
        if (resources.exitCode != 0) {
            return resources;
        }
        // A block an earlier broker left keeps its contents: this run counts afresh.
        SetStatusSystem(Win32StatusSystem());
        StartStatus(*resources.status.Area(), StatusClockMs());
    }
    LineStatus& status = resources.line;
    status.baudRate = static_cast<uint32_t>(
        line.push || resources.settings.status ? BaudRateReadBack(*resources.port, line.baudRate)
                                               : line.baudRate);
    SetLineSettings(status, line.line);
    status.push = line.push ? 1 : 0;
    status.up = 1;
    status.changedAtMs = StatusClockMs();
    PublishLineStatus(resources);
    std::printf("Open ComPort=%s,BaudRate=%d ... ...\r\n", line.portName.c_str(),
                static_cast<int>(line.baudRate));

    MSG msg;
    PeekMessageA(&msg, NULL, WM_USER, WM_USER, PM_NOREMOVE);  // gives the thread its queue
    return resources;
}

// Push mode: the port is read as bytes arrive, and a line that goes away is
// taken back when it returns, its state published as it changes.
void ServePushMode(BrokerResources& resources, const CommandLine& line)
{
    SerialPortLink portLink(*resources.port, static_cast<int32_t>(resources.line.baudRate));
    ArrivalWatchPort watch(*resources.port);
    PushLink link(portLink, watch);
    PortReopenerWin32 reopener(*resources.port, watch, portLink, OpeningOf(line));
    LineKeeper keeper(link, portLink, reopener, []() { return static_cast<uint32_t>(GetTickCount()); },
                      line.portName, [&](bool up) {
                          resources.line.up = up ? 1 : 0;
                          resources.line.changedAtMs = StatusClockMs();
                          resources.line.timesLost += up ? 0 : 1;
                          resources.line.timesBack += up ? 1 : 0;
                          if (up) {
                              resources.line.baudRate = static_cast<uint32_t>(reopener.BaudRate());
                          }
                          PublishLineStatus(resources);
                      });
    ServePushed(resources.settings, link, watch, keeper);
}

}  // namespace

int RunBroker(int argc, const char* const* argv)
{
    SetUpLog();
    const CommandLine line = ParseCommandLine(argc, argv);
    if (AnswerHelpOrVersion(line, stdout)) {
        return 0;
    }
    SetReadLines(!line.quietReads);
    if (!line.unknownOption.empty()) {
        std::printf("Unknown option: %s\n", line.unknownOption.c_str());
        return EXIT_UNKNOWN_OPTION;
    }
    if (!line.badLine.empty()) {
        std::printf("Bad option: %s\n", line.badLine.c_str());
        return EXIT_UNKNOWN_OPTION;
    }
    BrokerResources resources = StartUp(line);
    if (resources.exitCode != 0) {
        return resources.exitCode;
    }
    if (resources.settings.push) {
        ServePushMode(resources, line);
    } else {
        SerialPortLink portLink(*resources.port, resources.settings.baudRate);
        ServeMessages(resources.settings, portLink);
    }

    std::printf("Exit!");
    ReleaseOpenThreadEntry();
    return 0;
}
