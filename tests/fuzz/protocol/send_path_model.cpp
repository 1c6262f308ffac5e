#include "send_path_model.h"

#include "fuzz_failure.h"

#include <cstring>

SendPathModel::SendPathModel(ClientTableModel& table, PortModel& port)
    : m_table(table), m_port(port)
{
    std::memset(m_reserved, 0, sizeof m_reserved);
    std::memset(m_sendBuffer, 0, sizeof m_sendBuffer);
    Publish();
}

void SendPathModel::FillSendBuffer(size_t length, uint8_t seed)
{
    for (size_t i = 0; i < length; ++i) {
        m_sendBuffer[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    }
    m_sendFlag = 1;
    Publish();
}

void SendPathModel::StoreSendFlag(int32_t value)
{
    m_sendFlag = value;
    Publish();
}

void SendPathModel::WriteReserved(const std::vector<uint8_t>& bytes)
{
    std::memcpy(m_reserved, bytes.data(), sizeof m_reserved);
    Publish();
}

void SendPathModel::Publish()
{
    std::memcpy(g_sharedArea->Reserved, m_reserved, sizeof m_reserved);
    g_sharedArea->SendFlag = m_sendFlag;
    std::memcpy(g_sharedArea->SendBuffer, m_sendBuffer, sizeof m_sendBuffer);
}

void SendPathModel::ExpectSend(const BrokerMessage& msg)
{
    if (m_table.Registered(msg.wParam)) {
        const int32_t count = static_cast<int32_t>(msg.lParam);
        const bool valid = count >= 0 && count <= SEND_BUFFER_SIZE;
        int32_t written = 0;
        if (valid && m_port.ExpectWrite(m_sendBuffer, count, written)) {
            const uint32_t claimed = static_cast<uint32_t>(written);
            m_table.Post(msg.wParam, msg.message, claimed, claimed);
        } else {
            m_table.Post(msg.wParam, msg.message, 0, 0);
        }
    }
    m_sendFlag = 0;
}

void SendPathModel::Check(int step) const
{
    if (g_sharedArea->SendFlag != m_sendFlag) {
        Fail(step, "SendFlag is not 0 after a send request, or changed without one");
    }
    if (std::memcmp(g_sharedArea->SendBuffer, m_sendBuffer, sizeof m_sendBuffer) != 0 ||
        std::memcmp(g_sharedArea->Reserved, m_reserved, sizeof m_reserved) != 0) {
        Fail(step, "the broker changed bytes that belong to the clients");
    }
}
