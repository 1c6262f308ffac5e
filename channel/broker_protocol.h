// What clients and the broker agree on across process boundaries: thread
// message numbers, the meaning of reply bits, the broker's start-up exit codes
// and the sizes that fix the shared block's layout. Clients are built against
// these values, so none of them ever changes.
#pragma once

#include <cstdint>

// Thread messages. Every request carries the client's thread id as wParam; a
// reply carries the number of the request it answers.
const uint32_t WM_BROKER_QUERY = 0x464;       // WM_USER + 100
const uint32_t WM_BROKER_REGISTER = 0x465;    // WM_USER + 101
const uint32_t WM_BROKER_UNREGISTER = 0x466;  // WM_USER + 102
const uint32_t WM_BROKER_SEND = 0x467;        // WM_USER + 103
const uint32_t WM_BROKER_DATA = 0x468;        // WM_USER + 104
const uint32_t WM_BROKER_QUIT = 0x469;        // WM_USER + 105
const uint32_t WM_BROKER_TICK = 0xC0C0;

// Asked of a broker by a client that wants to know what it does beyond the
// messages above. Only a broker started with --push, or asked to publish its
// status, answers, with (capability bits, 0); any other logs it as a message
// it does not know and stays silent. A client posts it just before a query: replies come in
// order, so once the query's reply is there the answer is too, or none comes.
const uint32_t WM_BROKER_CAPABILITIES = 0x46A;  // WM_USER + 106
// Bits of the answer: the broker reads its port as bytes arrive, so clients
// need not tick it.
const uint32_t CAPABILITY_PUSH = 0x1;
// The broker publishes its line (settings, up or down) in the status block,
// "TALVIREN_<port number>_STATUS" (status_area.h).
const uint32_t CAPABILITY_STATUS = 0x2;

// Set in a query reply's wParam, beside the port number, when a client that
// still runs holds the tag.
const uint32_t QUERY_TAG_HELD = 0x10000;

// Tags are 8-bit but a query compares the whole 32-bit value, so this one is
// never held: the broker answers it at once, without testing any client's
// life. Clients use it to ask a thread whether it is a broker.
const uint32_t PROBE_TAG = 0x100;

// The broker's exit codes when its start-up fails.
const int EXIT_PORT_NOT_OPENED = -1111;
const int EXIT_SHARED_AREA_NOT_CREATED = -1;
const int EXIT_SHARED_AREA_NOT_MAPPED = -2;
// An option on the command line that the broker does not know, or a line
// setting it cannot take; it ends before it opens the port.
const int EXIT_UNKNOWN_OPTION = -3;
// Line settings the port would not take (SetCommState refused them, or the
// port could not be set up at all); only a broker given line settings ends
// for it, before it serves.
const int EXIT_LINE_SETTINGS_REFUSED = -4;
// Another broker that still runs serves the same port number (the same name,
// or another name with the same number, which would share its blocks): the
// broker ends before it opens the port. Brokers older than this check start
// regardless, and hold nothing a newer one could see.
const int EXIT_ANOTHER_BROKER = -5;

// The shared block: a send buffer that a send request names bytes of, and the
// receive ring. The layout itself is in shared_port_area.h.
const int32_t RING_SIZE = 409600;
const int32_t SEND_BUFFER_SIZE = 2048;
const int32_t SHARED_AREA_SIZE = 411680;

// The most the broker reads from its port at once, and so the most one
// append to the ring can be ahead of WritePos.
const int32_t READ_CHUNK = 10240;
