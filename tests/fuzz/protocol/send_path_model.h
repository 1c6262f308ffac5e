// The send path: the bytes the clients own in the shared block (the reserved
// bytes, SendFlag and the send buffer) as they last wrote them, and what a
// send request must do with them: write exactly a valid count of them for a
// registered client, answer with what went out, set SendFlag to 0, and leave
// every byte the clients own as it was.
#pragma once

#include "client_table_model.h"
#include "message_protocol.h"
#include "port_model.h"
#include "shared_port_area.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class SendPathModel {
public:
    static constexpr size_t RESERVED_SIZE = sizeof(SharedPortArea::Reserved);

    // Clears the clients' bytes in the block.
    SendPathModel(ClientTableModel& table, PortModel& port);

    // A client filling length bytes of the send buffer (from seed on) and
    // setting SendFlag, as a client about to send does.
    void FillSendBuffer(size_t length, uint8_t seed);
    void StoreSendFlag(int32_t value);
    void WriteReserved(const std::vector<uint8_t>& bytes);

    // What a send request must write, answer and log.
    void ExpectSend(const BrokerMessage& msg);
    // SendFlag and the bytes the clients own against the model's.
    void Check(int step) const;

private:
    void Publish();

    ClientTableModel& m_table;
    PortModel& m_port;
    uint8_t m_reserved[RESERVED_SIZE];
    int32_t m_sendFlag = 0;
    uint8_t m_sendBuffer[SEND_BUFFER_SIZE];
};
