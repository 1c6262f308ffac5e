#include "exit_status.h"

ExitStatus ExitStatusOf(ClientErrorKind kind)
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
    case ClientErrorKind::BadArgument:
        return EXIT_BAD_COMMAND_LINE;
    case ClientErrorKind::SeveralBrokers:
        return EXIT_SEVERAL_BROKERS;
    case ClientErrorKind::LineServed:
        return EXIT_LINE_SERVED;
    default:
        return EXIT_OTHER_FAILURE;
    }
}

const char* ExitStatusDescription(ExitStatus status)
{
    // No default: the compiler names a status added without its words.
    switch (status) {
    case EXIT_DONE:
        return "done";
    case EXIT_BAD_COMMAND_LINE:
        return "bad command line";
    case EXIT_NO_BROKER:
        return "no broker or it ended";
    case EXIT_TAG_TAKEN:
        return "tag taken";
    case EXIT_TIMED_OUT:
        return "time-out";
    case EXIT_OVERRUN:
        return "overrun (received bytes lost)";
    case EXIT_SEND_BUFFER_BUSY:
        return "send buffer held too long";
    case EXIT_OTHER_FAILURE:
        return "other failure";
    case EXIT_CANNOT_LISTEN:
        return "cannot listen on the address";
    case EXIT_SEVERAL_BROKERS:
        return "several brokers where one was meant";
    case EXIT_LINE_SERVED:
        return "the port has a broker already";
    }
    return "";
}
