/* A client of the port broker in C: attaches to the broker on a port, tells
 * its line if it publishes it, registers a tag, sends a line and prints the
 * first burst the device sends back. Every failure is told by its code and
 * text.
 *   c_client PORT_NUMBER TAG TEXT      (c_client 3 7 "HELLO" for COM3) */
#include "port_broker_client.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The line's framing as in "8N1", by the codes' order. */
static const char PARITY_LETTERS[] = "NOEMS";
static const char* const STOP_BITS[] = {"1", "1.5", "2"};

static int Failed(const char* call, pb_result result)
{
    char text[512];
    pb_last_error_text(text, sizeof text);
    fprintf(stderr, "c_client: %s failed with code %d: %s\n", call, (int)result, text);
    return (int)result;
}

int main(int argc, char** argv)
{
    pb_client* client = NULL;
    pb_broker_info broker;
    pb_line_status status;
    pb_burst burst;
    uint8_t received[4096];
    char line[256];
    pb_result result;
    uint32_t i;

    if (argc != 4) {
        fprintf(stderr, "usage: c_client PORT_NUMBER TAG TEXT\n");
        return 100;
    }
    result = pb_attach_port((int32_t)atoi(argv[1]), NULL, &client);
    if (result != PB_OK) {
        return Failed("pb_attach_port", result);
    }
    pb_broker_info_of(client, &broker);
    printf("attached to the broker on port %d (thread %lu, %d baud)\n", (int)broker.port_number,
           (unsigned long)broker.thread_id, (int)broker.baud_rate);
    /* PB_NO_STATUS: a broker started without line settings or PB_START_STATUS. */
    if (pb_line_status_of(client, &status) == PB_OK) {
        printf("its line: %d baud, %u%c%s, %s\n", (int)status.baud_rate,
               (unsigned)status.settings.data_bits, PARITY_LETTERS[status.settings.parity],
               STOP_BITS[status.settings.stop_bits], status.up ? "up" : "down");
    }

    result = pb_register(client, (uint32_t)atoi(argv[2]));
    if (result != PB_OK) {
        pb_detach(client);
        return Failed("pb_register", result);
    }
    snprintf(line, sizeof line, "%s\r\n", argv[3]);
    result = pb_send(client, line, (uint32_t)strlen(line));
    if (result == PB_OK) {
        printf("sent %u bytes\n", (unsigned)strlen(line));
        result = pb_receive(client, 10000, &burst, received, sizeof received);
    }
    if (result != PB_OK) {
        pb_detach(client);
        return Failed("pb_send or pb_receive", result);
    }
    if (burst.received) {
        printf("received %u bytes at ring offset %d (%lld lost): ", (unsigned)burst.size,
               (int)burst.ring_start, (long long)burst.lost);
        for (i = 0; i < burst.size; ++i) {
            printf(received[i] >= 32 && received[i] < 127 ? "%c" : "\\x%02X", received[i]);
        }
        printf("\n");
    } else {
        printf("nothing received within 10 s\n");
    }
    /* Unregisters too; a broker without --stay ends if this was its last client. */
    pb_detach(client);
    return burst.received ? 0 : PB_TIMED_OUT;
}
