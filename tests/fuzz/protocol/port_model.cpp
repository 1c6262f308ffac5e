#include "port_model.h"

#include "broker_protocol.h"
#include "expected_log.h"
#include "fuzz_failure.h"

#include <algorithm>

namespace {

// Every byte that arrives is copied several times; bounded, one input stays
// quick, and one burst longer than the ring still fits.
const size_t MAX_ARRIVING = 512 * 1024;
const size_t MAX_WAITING = static_cast<size_t>(RING_SIZE) + 20000;

}  // namespace

size_t PortModel::Room() const
{
    const size_t room = MAX_ARRIVING - m_arrived;
    return std::min(room, MAX_WAITING - std::min(MAX_WAITING, m_fake.incoming.size()));
}

void PortModel::Arrive(const std::vector<uint8_t>& bytes)
{
    m_fake.incoming.insert(m_fake.incoming.end(), bytes.begin(), bytes.end());
    m_arrived += bytes.size();
}

void PortModel::ArrivePattern(size_t length)
{
    static const std::vector<uint8_t> pattern = [] {
        std::vector<uint8_t> bytes(MAX_ARRIVING);
        for (size_t n = 0; n < bytes.size(); ++n) {
            bytes[n] = static_cast<uint8_t>(n ^ (n >> 8) ^ (n >> 16));
        }
        return bytes;
    }();
    const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(m_arrived);
    m_fake.incoming.insert(m_fake.incoming.end(), pattern.begin() + from,
                           pattern.begin() + from + static_cast<std::ptrdiff_t>(length));
    m_arrived += length;
}

void PortModel::SetFailure(uint8_t pick)
{
    static const PortError FAILURES[] = {
        {21, "The device is not ready.\r\n"},
        {31, "A device attached to the system is not functioning.\r\n"},
        {1167, "no line end"},
        {0xFFFFFFFF, ""}};
    m_fake.failure = FAILURES[pick % 4];
}

void PortModel::Heal()
{
    m_fake.failBytesWaiting = false;
    m_fake.failWrite = false;
    m_fake.failReadAfter = -1;
    m_fake.readLimits.clear();
    m_fake.writeTimeouts.clear();
}

size_t PortModel::ExpectReads()
{
    if (m_fake.failBytesWaiting) {
        AppendPortErrorLine(m_expected.log, "ClearErrors", m_fake.failure);
        return 0;
    }
    const size_t waitingAtStart = m_fake.incoming.size();
    size_t waiting = waitingAtStart;
    size_t limit = 0;  // the next of the scripted read limits
    int readIndex = static_cast<int>(m_fake.readRequests.size());
    while (waiting > 0) {
        const int32_t wanted =
            static_cast<int32_t>(std::min(waiting, static_cast<size_t>(READ_CHUNK)));
        m_expected.readRequests.push_back(wanted);
        if (readIndex++ == m_fake.failReadAfter) {
            AppendPortErrorLine(m_expected.log, "ReadBytes", m_fake.failure);
            break;
        }
        int32_t got = wanted;
        if (limit < m_fake.readLimits.size()) {
            got = std::min(got, m_fake.readLimits[limit++]);
        }
        if (got <= 0) {
            break;
        }
        waiting -= static_cast<size_t>(got);
    }
    return waitingAtStart - waiting;
}

bool PortModel::ExpectWrite(const uint8_t* bytes, int32_t count, int32_t& written)
{
    if (m_fake.failWrite) {
        AppendPortErrorLine(m_expected.log, "WriteBytes", m_fake.failure);
        return false;
    }
    // A write given up at its bound went out up to there.
    written = count;
    if (!m_fake.writeTimeouts.empty() && m_fake.writeTimeouts.front() >= 0) {
        written = std::min(count, m_fake.writeTimeouts.front());
        AppendWriteTimedOutLine(m_expected.log, written, count);
    }
    m_expected.writes.push_back(std::vector<uint8_t>(bytes, bytes + written));
    return true;
}

void PortModel::Begin()
{
    m_fake.writes.clear();
    m_readsBefore = m_fake.readRequests.size();
}

void PortModel::Check(int step) const
{
    if (m_fake.writes != m_expected.writes) {
        Fail(step, "the port got other bytes than a valid send of a registered client");
    }
    const std::vector<int32_t>& reads = m_expected.readRequests;
    if (m_fake.readRequests.size() - m_readsBefore != reads.size() ||
        !std::equal(reads.begin(), reads.end(),
                    m_fake.readRequests.begin() + static_cast<std::ptrdiff_t>(m_readsBefore))) {
        Fail(step, "the reads differ from the model's");
    }
}
