// The broker as the rules give it, made of the models of its parts: for each
// message the handler's outcome, log line and reply; for each poll what is
// read from the port, appended to the ring and announced to the clients. The
// driver runs the broker's code beside it and checks every step.
#pragma once

#include "client_table_model.h"
#include "expected_step.h"
#include "message_protocol.h"
#include "port_model.h"
#include "ring_model.h"
#include "send_path_model.h"

#include <cstdint>
#include <vector>

class BrokerModel {
public:
    // ringCopy: the model's copy of the ring, which outlives one input.
    explicit BrokerModel(std::vector<uint8_t>& ringCopy) : ring(ringCopy) {}

    MessageOutcome ExpectMessage(const BrokerMessage& msg);
    // What the poll must do with the port as it now stands.
    void ExpectPoll();

    // A new step: nothing expected, nothing recorded yet.
    void Begin();
    // Everything but the log, which is compared in stretches.
    void Check(int step) const;

    BrokerSettings settings = {0, 0};
    Expected expected;
    ClientTableModel table{expected};
    PortModel port{expected};
    RingModel ring;
    SendPathModel sendPath{table, port};

private:
    MessageOutcome ExpectUnknown(const BrokerMessage& msg);
};
