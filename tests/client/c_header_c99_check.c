/* The C interface's header as a C99 compiler takes it (before C11, so with
 * its own form of the compile-time checks), and the layout C gives its
 * structures, for the C++ side of the test to compare with its own. */
#include "port_broker_client.h"

uint32_t CSizeOfOptions(void)
{
    return sizeof(pb_options);
}

uint32_t CSizeOfBrokerInfo(void)
{
    return sizeof(pb_broker_info);
}

/* The offsets of pb_burst's fields, in the order declared. */
void COffsetsOfBurst(uint32_t offsets[6])
{
    offsets[0] = offsetof(pb_burst, stream_offset);
    offsets[1] = offsetof(pb_burst, lost);
    offsets[2] = offsetof(pb_burst, ring_start);
    offsets[3] = offsetof(pb_burst, count);
    offsets[4] = offsetof(pb_burst, size);
    offsets[5] = offsetof(pb_burst, received);
}

uint32_t CSizeOfLineSettings(void)
{
    return sizeof(pb_line_settings);
}

/* The offsets of pb_line_status's fields, in the order declared. */
void COffsetsOfLineStatus(uint32_t offsets[8])
{
    offsets[0] = offsetof(pb_line_status, baud_rate);
    offsets[1] = offsetof(pb_line_status, settings);
    offsets[2] = offsetof(pb_line_status, push);
    offsets[3] = offsetof(pb_line_status, up);
    offsets[4] = offsetof(pb_line_status, reserved);
    offsets[5] = offsetof(pb_line_status, changed_at_ms);
    offsets[6] = offsetof(pb_line_status, times_lost);
    offsets[7] = offsetof(pb_line_status, times_back);
}

/* The offsets of pb_status's fields, in the order declared, then its size. */
void COffsetsOfStatus(uint32_t offsets[9])
{
    offsets[0] = offsetof(pb_status, line);
    offsets[1] = offsetof(pb_status, started_at_ms);
    offsets[2] = offsetof(pb_status, bytes_read);
    offsets[3] = offsetof(pb_status, bytes_written);
    offsets[4] = offsetof(pb_status, bursts);
    offsets[5] = offsetof(pb_status, requests);
    offsets[6] = offsetof(pb_status, client_count);
    offsets[7] = offsetof(pb_status, reserved);
    offsets[8] = sizeof(pb_status);
}

/* The offsets of pb_client_status's fields, in the order declared, then its size. */
void COffsetsOfClientStatus(uint32_t offsets[11])
{
    offsets[0] = offsetof(pb_client_status, thread_id);
    offsets[1] = offsetof(pb_client_status, process_id);
    offsets[2] = offsetof(pb_client_status, tag);
    offsets[3] = offsetof(pb_client_status, state);
    offsets[4] = offsetof(pb_client_status, last_failure);
    offsets[5] = offsetof(pb_client_status, reserved);
    offsets[6] = offsetof(pb_client_status, registered_at_ms);
    offsets[7] = offsetof(pb_client_status, posted);
    offsets[8] = offsetof(pb_client_status, failed);
    offsets[9] = offsetof(pb_client_status, program);
    offsets[10] = sizeof(pb_client_status);
}
