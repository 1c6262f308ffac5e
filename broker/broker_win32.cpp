#include "broker_win32.h"

#include "arrival_watch_port_win32.h"
#include "broker_platform.h"
#include "client_platform_win32.h"
#include "client_table.h"
#include "command_line.h"
#include "message_loop_win32.h"
#include "message_protocol.h"
#include "push_link.h"
#include "serial_exception.h"
#include "serial_link_win32.h"
#include "serial_port.h"
#include "shared_block_win32.h"
#include "shared_port_area.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <memory>

namespace {

const DWORD PORT_QUEUE_SIZE = 10000;

char g_logBuffer[4096];

// What the broker holds from start-up to its end, or, when start-up failed,
// only the exit code that says where.
struct BrokerResources {
    int exitCode = 0;  // 0 when everything below was acquired
    std::unique_ptr<CSerialPort> port;
    // Clients map the same block by its name; g_sharedArea points into it.
    SharedBlock block;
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

// Opens and configures the port, for overlapped I/O in push mode. A port
// that opens but refuses its settings is still served, with whatever
// settings it then has.
std::unique_ptr<CSerialPort> OpenBrokerPort(const CommandLine& line)
{
    std::unique_ptr<CSerialPort> port(new CSerialPort());
    try {
        port->OpenPort(line.portName.c_str(), line.baudRate, 0, 8, 0, 0,
                       line.push ? PortIo::Overlapped : PortIo::Synchronous);
    } catch (CSerialException* exception) {
        std::printf("Handle Exception, Message:%s\n", exception->ErrorText().c_str());
        delete exception;
    }
    return port;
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
    resources.port = OpenBrokerPort(line);
    if (!resources.port->IsOpen()) {
        resources.exitCode = EXIT_PORT_NOT_OPENED;
        return resources;
    }
    std::printf("hCom->Open success\n");
    SetPortQueues(*resources.port);

    // KERNEL32 stays loaded for its OpenThread entry until the normal exit.
    const bool openThreadFound = LoadOpenThreadEntry();
    SetClientPlatform(BrokerClientPlatform(Win32ClientPlatform(), openThreadFound));

    resources.settings = {PortNumberFromName(line.portName), line.baudRate, line.push};
    resources.block = SharedBlock::Create(resources.settings.portNumber);
    switch (resources.block.Mapping().Failure()) {
    case MappingFailure::Naming:
        resources.exitCode = EXIT_SHARED_AREA_NOT_CREATED;
        return resources;
    case MappingFailure::Mapping:
        resources.exitCode = EXIT_SHARED_AREA_NOT_MAPPED;
        return resources;
    case MappingFailure::None:
        break;
    }
    g_sharedArea = resources.block.Area();
    std::printf("Open ComPort=%s,BaudRate=%d ... ...\r\n", line.portName.c_str(),
                static_cast<int>(line.baudRate));

    MSG msg;
    PeekMessageA(&msg, NULL, WM_USER, WM_USER, PM_NOREMOVE);  // gives the thread its queue
    return resources;
}

}  // namespace

int RunBroker(int argc, const char* const* argv)
{
    SetUpLog();
    const CommandLine line = ParseCommandLine(argc, argv);
    if (!line.unknownOption.empty()) {
        std::printf("Unknown option: %s\n", line.unknownOption.c_str());
        return EXIT_UNKNOWN_OPTION;
    }
    const BrokerResources resources = StartUp(line);
    if (resources.exitCode != 0) {
        return resources.exitCode;
    }
    SerialPortLink portLink(*resources.port, resources.settings.baudRate);
    if (resources.settings.push) {
        ArrivalWatchPort watch(*resources.port);
        PushLink link(portLink, watch);
        ServePushed(resources.settings, link, watch);
    } else {
        ServeMessages(resources.settings, portLink);
    }

    std::printf("Exit!");
    ReleaseOpenThreadEntry();
    return 0;
}
