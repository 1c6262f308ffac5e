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
