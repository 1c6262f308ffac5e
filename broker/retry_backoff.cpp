#include "retry_backoff.h"

namespace {

const uint32_t FIRST_STEP_MS = 10;
const uint32_t LONGEST_STEP_MS = 1000;

}  // namespace

void RetryBackoff::Succeeded()
{
    m_stepMs = 0;
    m_nextStepMs = 0;
}

uint32_t RetryBackoff::Failed(uint32_t nowMs)
{
    m_stepMs = m_nextStepMs == 0 ? FIRST_STEP_MS : m_nextStepMs;
    m_failedAt = nowMs;
    m_nextStepMs = m_stepMs < LONGEST_STEP_MS / 2 ? m_stepMs * 2 : LONGEST_STEP_MS;
    return m_stepMs;
}

bool RetryBackoff::MayTry(uint32_t nowMs)
{
    // Once over, a step is forgotten: the tick, wrapping round to it some 49
    // days later, must not hold the next try back again.
    if (RemainingMs(nowMs) == 0) {
        m_stepMs = 0;
    }
    return m_stepMs == 0;
}

uint32_t RetryBackoff::RemainingMs(uint32_t nowMs) const
{
    const uint32_t passed = nowMs - m_failedAt;  // modulo 2^32: right across a wrap
    return passed < m_stepMs ? m_stepMs - passed : 0;
}
