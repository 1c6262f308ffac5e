#include "start_failure.h"

#include "broker_protocol.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What a broker that ended at start wrote, as each kind of broker writes it
// (the system's words as wine and Windows give them), and the reason read
// from it.
TEST(BrokerEndReason, TakesTheBrokersOwnWordsFirstThenTheSystemsThenTheOption)
{
    const struct {
        const char* output;
        const char* reason;
    } cases[] = {
        {"Handle Exception, Message:File not found.\r\n\n", "File not found"},
        {"Handle Exception, Message:The system cannot find the file specified.\r\n\n",
         "The system cannot find the file specified"},
        // A broker given a newer option names the port: its line says it best.
        {"Handle Exception, Message:File not found.\r\n\nPort COM9 not opened: File not found\n", "File not found"},
        {"Port \\\\.\\COM13 not opened: another broker serves port number 13\n",
         "another broker serves port number 13"},
        {"Handle Exception, Message:Access denied.\r\n\nLine settings refused: 7E1, flow none, DTR driver, RTS "
         "driver\n",
         "Access denied"},
        {"Unknown option: --stay\n", "--stay"},
        {"Bad option: --parity=evn: --parity= takes none, odd, even, mark or space\n",
         "--parity=evn: --parity= takes none, odd, even, mark or space"},
        // The first line of each kind counts; a line cut short still does.
        {"Unknown option: --a\nUnknown option: --b\n", "--a"},
        {"Handle Exception, Message:Access denied.", "Access denied"},
        {"", ""},
        {"hCom->Open success\nOpen ComPort=COM3,BaudRate=9600 ... ...\r\n", ""},
        {"Port Error=21 in ClearErrors, Message:The device is not ready.\r\n", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.reason, BrokerEndReason(c.output)) << c.output;
    }
}

// Every way a broker ends at start, told with its port, its reason and its
// exit code; the kind says whether another broker has the line.
TEST(StartFailure, NamesThePortTheReasonAndTheExitCode)
{
    const struct {
        int32_t exitCode;
        const char* output;
        ClientErrorKind kind;
        const char* text;
    } cases[] = {
        {EXIT_PORT_NOT_OPENED, "Handle Exception, Message:File not found.\r\n\n", ClientErrorKind::NoBroker,
         "the broker could not open its port COM99: File not found (exit code -1111)"},
        {EXIT_PORT_NOT_OPENED, "", ClientErrorKind::NoBroker,
         "the broker could not open its port COM99 (exit code -1111)"},
        {EXIT_ANOTHER_BROKER, "Port COM99 not opened: another broker serves port number 99\n",
         ClientErrorKind::LineServed,
         "the broker did not open COM99: another broker serves port number 99 (exit code -5)"},
        {EXIT_ANOTHER_BROKER, "", ClientErrorKind::LineServed,
         "the broker did not open COM99: another broker serves its port number (exit code -5)"},
        {EXIT_LINE_SETTINGS_REFUSED,
         "Handle Exception, Message:Invalid parameter.\r\n\nLine settings refused: 7E1, flow none, DTR driver, RTS "
         "driver\n",
         ClientErrorKind::NoBroker,
         "the broker's port COM99 would not take the line settings: Invalid parameter (exit code -4)"},
        {EXIT_UNKNOWN_OPTION, "Unknown option: --stay\n", ClientErrorKind::NoBroker,
         "the broker does not know an option it was given: --stay (exit code -3); a broker older than --stay "
         "does not know it"},
        {EXIT_SHARED_AREA_NOT_CREATED, "hCom->Open success\n", ClientErrorKind::NoBroker,
         "the broker could not make its shared block (exit code -1)"},
        {EXIT_SHARED_AREA_NOT_MAPPED, "", ClientErrorKind::NoBroker,
         "the broker could not map its shared block (exit code -2)"},
        {7, "", ClientErrorKind::NoBroker, "the broker ended at once (exit code 7)"},
    };
    for (const auto& c : cases) {
        const ClientError error = StartFailure(c.exitCode, "COM99", c.output);
        EXPECT_EQ(c.kind, error.Kind()) << c.text;
        EXPECT_EQ(c.text, std::string(error.what()));
    }
}

}  // namespace
