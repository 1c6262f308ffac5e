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
    default:
        return EXIT_OTHER_FAILURE;
    }
}
