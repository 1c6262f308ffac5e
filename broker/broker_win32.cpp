#include "broker_win32.h"

#include "client_platform_win32.h"
#include "client_table.h"
#include "command_line.h"
#include "message_protocol.h"
#include "port_poll.h"
#include "serial_exception.h"
#include "serial_link_win32.h"
#include "serial_port.h"
#include "shared_port_area.h"
#include "shared_block_win32.h"

#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace {

const DWORD PORT_QUEUE_SIZE = 10000;

char g_logBuffer[4096];

// Opens and configures the port. A port that opens but refuses its settings
// is still served, with whatever settings it then has.
CSerialPort* OpenBrokerPort(const CommandLine& line)
{
    CSerialPort* port = new CSerialPort();
    try {
        port->OpenPort(line.portName.c_str(), line.baudRate, 0, 8, 0, 0);
    } catch (CSerialException* exception) {
        std::printf("Handle Exception, Message:%s\n", exception->ErrorText().c_str());
        delete exception;
    }
    return port;
}

void SetPortQueues(CSerialPort& port)
{
    try {
        port.SetQueueSizes(PORT_QUEUE_SIZE, PORT_QUEUE_SIZE);
    } catch (CSerialException* exception) {
        PortError error;
        TakeSerialException(exception, error);
        LogPortError("SetQueueSizes", error);
    }
}

void ServeMessages(const BrokerSettings& settings, SerialLink& link)
{
    MSG msg;
    for (;;) {
        // Everything logged so far goes out before the broker waits again.
        std::fflush(stdout);
        const BOOL result = GetMessageA(&msg, NULL, 0, 0);
        if (result == 0) {
            return;
        }
        if (result == -1) {
            std::printf("Error of GetMessage\r\n");
        } else {
            // The protocol is 32 bits wide whatever the pointer size.
            const BrokerMessage request = {msg.message, static_cast<uint32_t>(msg.wParam),
                                           static_cast<uint32_t>(msg.lParam)};
            const MessageOutcome outcome = HandleMessage(request, settings, link);
            if (outcome == MessageOutcome::End) {
                return;
            }
            if (outcome == MessageOutcome::Dispatch) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
        PollPort(link);
    }
}

}  // namespace

int RunBroker(int argc, const char* const* argv)
{
    // The log goes out byte for byte: a text-mode stream would turn each "\n"
    // into "\r\n" and the lines that already end in "\r\n" into "\r\r\n".
    // It is buffered, and flushed before every wait for a message (see
    // ServeMessages): a pipe or file then has each message's lines before the
    // broker sleeps, in one write, where an unbuffered stream would cost a
    // system call per character.
    std::setvbuf(stdout, g_logBuffer, _IOFBF, sizeof g_logBuffer);
    _setmode(_fileno(stdout), _O_BINARY);

    const CommandLine line = ParseCommandLine(argc, argv);
    CSerialPort* port = OpenBrokerPort(line);
    if (!port->IsOpen()) {
        return EXIT_PORT_NOT_OPENED;
    }
    std::printf("hCom->Open success\n");
    SetPortQueues(*port);

    LoadOpenThreadEntry();
    SetClientPlatform(Win32ClientPlatform());

    const BrokerSettings settings = {PortNumberFromName(line.portName), line.baudRate};
    // Held until the process ends: clients map the same block by its name.
    static SharedBlock block;
    block = SharedBlock::Create(settings.portNumber);
    if (block.Mapping().Failure() == MappingFailure::Naming) {
        return EXIT_SHARED_AREA_NOT_CREATED;
    }
    if (block.Mapping().Failure() == MappingFailure::Mapping) {
        return EXIT_SHARED_AREA_NOT_MAPPED;
    }
    g_sharedArea = block.Area();
    std::printf("Open ComPort=%s,BaudRate=%d ... ...\r\n", line.portName.c_str(),
                static_cast<int>(line.baudRate));

    MSG msg;
    PeekMessageA(&msg, NULL, WM_USER, WM_USER, PM_NOREMOVE);  // gives the thread its queue

    SerialPortLink link(*port);
    ServeMessages(settings, link);

    std::printf("Exit!");
    ReleaseOpenThreadEntry();
    return 0;
}
