// Reading a broker's status block.
#include "broker_status_win32.h"

void ReadSnapshotFrom(const StatusBlock& block, BrokerStatusArea& snapshot)
{
    switch (block.Read(snapshot)) {
    case SnapshotResult::Whole:
        return;
    case SnapshotResult::Busy:
        throw ClientError(ClientErrorKind::BadReply, "the broker never finished writing its status");
    case SnapshotResult::NotStatus:
        break;
    }
    throw ClientError(ClientErrorKind::BadReply, "the broker's status block is not one this library knows");
}

BrokerLine ReadLineFrom(const StatusBlock& block)
{
    BrokerStatusArea snapshot;
    ReadSnapshotFrom(block, snapshot);
    return BrokerLineOf(snapshot);
}

StatusBlock OpenStatusOf(const BrokerInfo& broker)
{
    StatusBlock block = StatusBlock::Open(StatusAreaName(broker.portNumber));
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

bool ReadBrokerStatus(const BrokerInfo& broker, BrokerStatusArea& snapshot)
{
    if (!broker.status) {
        return false;
    }
    ReadSnapshotFrom(OpenStatusOf(broker), snapshot);
    return true;
}
