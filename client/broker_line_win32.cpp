// Reading a broker's status block.
#include "broker_line.h"

#include "broker_line_win32.h"

BrokerLine ReadLineFrom(const StatusBlock& block)
{
    BrokerStatusArea snapshot;
    switch (ReadStatusSnapshot(*block.Area(), snapshot)) {
    case SnapshotResult::Whole:
        break;
    case SnapshotResult::Busy:
        throw ClientError(ClientErrorKind::BadReply, "the broker never finished writing its status");
    case SnapshotResult::NotStatus:
        throw ClientError(ClientErrorKind::BadReply, "the broker's status block is not one this library knows");
    }
    return BrokerLineOf(snapshot);
}

StatusBlock OpenStatusOf(const BrokerInfo& broker)
{
    StatusBlock block = StatusBlock::Open(broker.portNumber);
    if (block.Area() == nullptr) {
        throw ClientError(ClientErrorKind::System, block.Describe());
    }
    return block;
}

bool ReadBrokerLine(const BrokerInfo& broker, BrokerLine& line)
{
    if (!broker.status) {
        return false;
    }
    line = ReadLineFrom(OpenStatusOf(broker));
    return true;
}
