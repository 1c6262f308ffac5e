/* The port broker's client library as a plain C interface, for a program in
 * any language that can call a DLL (C, C#, Python, LabVIEW, Delphi, ...):
 * port_broker_client.dll.
 *
 * - Calling convention: cdecl (PB_CALL), in the 32-bit and the 64-bit DLL
 *   alike. The exported names are the function names below, undecorated.
 * - Every function that can fail returns a pb_result: PB_OK (0) or one of the
 *   codes below. pb_last_error_text then gives the failure in plain words.
 *   Nothing else leaves the DLL: no exception, no C++ type.
 * - Integers are of fixed width; the structures have the same layout in the
 *   32-bit and the 64-bit DLL (their sizes are checked below).
 * - A pb_client belongs to the thread that attached it: every call on it must
 *   come from that thread, which gets a Windows message queue from the attach
 *   (the broker's replies and notifications are thread messages). A call from
 *   another thread fails with PB_WRONG_THREAD and changes nothing. Threads
 *   that want the broker each attach a client of their own. Only
 *   pb_broker_info_of, pb_line_status_of and pb_status_of, which send the
 *   broker nothing, serve any thread.
 * - That thread must not take the broker's messages (0x464 to 0x46A) off its
 *   queue itself: a window thread's message loop (GetMessage, DispatchMessage)
 *   would, and the bursts announced between two calls would be lost. Use a
 *   thread without windows, such as a worker thread, for the client.
 */
#ifndef PORT_BROKER_CLIENT_H
#define PORT_BROKER_CLIENT_H

#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#define PB_CALL __cdecl
#ifdef PORT_BROKER_CLIENT_BUILD
#define PB_API __declspec(dllexport)
#else
#define PB_API __declspec(dllimport)
#endif
#else
#define PB_CALL
#define PB_API
#endif

/* A compile-time check that holds in C++ and in C, before C11 too. */
#if defined(__cplusplus)
#define PB_STATIC_ASSERT(condition, name) static_assert(condition, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define PB_STATIC_ASSERT(condition, name) _Static_assert(condition, #name)
#else
#define PB_STATIC_ASSERT(condition, name) typedef char pb_check_##name[(condition) ? 1 : -1]
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t pb_result;

#define PB_OK 0
#define PB_NO_BROKER 1          /* no broker found, or the thread named is not one */
#define PB_BROKER_GONE 2        /* the broker ended while we were talking to it */
#define PB_TIMED_OUT 3          /* the broker did not answer within the time-out */
#define PB_REFUSED 4            /* the tag is held by another client that still runs */
#define PB_SEND_BUFFER_BUSY 5   /* another client kept the send buffer past the time-out */
#define PB_NOT_REGISTERED 6     /* a send before any registration */
#define PB_BAD_REPLY 7          /* the port took less than sent, or a reply made no sense */
#define PB_SYSTEM_ERROR 8       /* a system call failed; the text has its error code */
#define PB_BAD_ARGUMENT 9       /* a NULL where something is needed, a tag above 255, ... */
#define PB_BUFFER_TOO_SMALL 10  /* pb_receive: the burst is kept; burst->size says what fits it */
#define PB_WRONG_THREAD 11      /* the client belongs to another thread */
#define PB_INTERNAL_ERROR 12    /* the library itself failed (out of memory, ...) */
#define PB_NO_STATUS 13         /* pb_line_status_of, pb_status_of: the broker publishes no status */

/* How long a client waits; NULL for pb_options, or 0 in a field, means the
 * default given. */
typedef struct pb_options {
    uint32_t reply_timeout_ms;        /* any reply of the broker; default 5000 */
    uint32_t send_buffer_timeout_ms;  /* another client's send to clear; default 5000 */
    uint32_t tick_interval_ms;        /* how often pb_receive ticks a broker without push; default 50 */
} pb_options;

/* A running broker as it answered a query. Whether it publishes the status of
 * its line is not said here (the structure keeps the size it always had):
 * pb_line_status_of tells, with PB_NO_STATUS for a broker that does not. */
typedef struct pb_broker_info {
    uint32_t process_id;  /* 0 when the system would not say */
    uint32_t thread_id;   /* its main thread, to which requests go */
    int32_t port_number;  /* names its shared block */
    int32_t baud_rate;    /* as it was started with */
    uint32_t push;        /* 1 when it reads its port as bytes arrive (started with --push) */
} pb_broker_info;

/* One burst of bytes that the device sent, as the broker announced it. */
typedef struct pb_burst {
    int64_t stream_offset;  /* where the burst begins in all that this client was told of */
    int64_t lost;           /* leading bytes not handed out: overwritten in the ring before read */
    int32_t ring_start;     /* ring offset at which the broker stored the burst */
    int32_t count;          /* bytes the broker announced */
    uint32_t size;          /* bytes handed out (count - lost), or needed with PB_BUFFER_TOO_SMALL */
    uint32_t received;      /* 1 when a burst was handed out, 0 when none */
} pb_burst;

/* A serial line's framing, flow control and control lines held at open, in
 * the port's own codes. A structure of zeros is the line every broker serves
 * unless told otherwise: 8 data bits, no parity, one stop bit, no flow
 * control, DTR and RTS as the driver had them. */
#define PB_PARITY_NONE 0u
#define PB_PARITY_ODD 1u
#define PB_PARITY_EVEN 2u
#define PB_PARITY_MARK 3u
#define PB_PARITY_SPACE 4u
#define PB_STOP_BITS_ONE 0u
#define PB_STOP_BITS_ONE_AND_HALF 1u /* with 5 data bits only */
#define PB_STOP_BITS_TWO 2u          /* with 6 to 8 data bits only */
#define PB_FLOW_NONE 0u
#define PB_FLOW_CTS_RTS 1u
#define PB_FLOW_CTS_DTR 2u
#define PB_FLOW_DSR_RTS 3u
#define PB_FLOW_DSR_DTR 4u
#define PB_FLOW_XON_XOFF 5u
#define PB_CONTROL_DRIVER 0u /* as the driver had it at open */
#define PB_CONTROL_OFF 1u
#define PB_CONTROL_ON 2u

typedef struct pb_line_settings {
    uint32_t parity;        /* PB_PARITY_ */
    uint32_t data_bits;     /* 5 to 8; 0 means 8 */
    uint32_t stop_bits;     /* PB_STOP_BITS_ */
    uint32_t flow_control;  /* PB_FLOW_ */
    uint32_t dtr;           /* PB_CONTROL_; only PB_CONTROL_DRIVER where the flow control drives DTR */
    uint32_t rts;           /* PB_CONTROL_; only PB_CONTROL_DRIVER where the flow control drives RTS */
} pb_line_settings;

/* A broker's line as it publishes it now. */
typedef struct pb_line_status {
    int32_t baud_rate;          /* as the port reads it back, which may differ from the rate asked for */
    pb_line_settings settings;  /* as the broker was started with */
    uint32_t push;              /* 1: it reads as bytes arrive, and takes a lost line back */
    uint32_t up;                /* 1: the port is open and set up; 0: lost, and waited for */
    uint32_t reserved;          /* 0; puts changed_at_ms at 40 in the 32-bit DLL as in the 64-bit one */
    uint64_t changed_at_ms;     /* when up last changed, or the broker started: ms since 1970, UTC */
    uint32_t times_lost;        /* how often the line went away */
    uint32_t times_back;        /* how often it came back */
} pb_line_status;

/* What a broker has counted since it started, and its line, as it publishes
 * them now. requests is indexed by the kinds below. */
#define PB_REQUEST_QUERY 0
#define PB_REQUEST_REGISTER 1
#define PB_REQUEST_UNREGISTER 2
#define PB_REQUEST_SEND 3
#define PB_REQUEST_QUIT 4
#define PB_REQUEST_TICK 5
#define PB_REQUEST_CAPABILITIES 6
#define PB_REQUEST_OTHER 7 /* every message number the broker does not know */
#define PB_REQUEST_KINDS 8

typedef struct pb_status {
    pb_line_status line;                  /* as pb_line_status_of gives it */
    uint64_t started_at_ms;               /* ms since 1970, UTC */
    uint64_t bytes_read;                  /* from the port, announced to the clients */
    uint64_t bytes_written;               /* to the port, as the port took them */
    uint64_t bursts;                      /* bursts announced */
    uint32_t requests[PB_REQUEST_KINDS];  /* requests handled, by PB_REQUEST_ */
    uint32_t client_count;                /* clients in its table now, at most PB_MAX_CLIENTS */
    uint32_t reserved;                    /* 0; keeps the size a multiple of 8 in either DLL */
} pb_status;

/* One client in a broker's table. */
#define PB_MAX_CLIENTS 255u
#define PB_PROGRAM_NAME_SIZE 32u
#define PB_CLIENT_STUCK 1u /* state: it stopped taking messages and has not taken one since */
#define PB_CLIENT_ENDED 2u /* state: a post found its thread ended; the entry waits to be dropped */

typedef struct pb_client_status {
    uint32_t thread_id;         /* where the broker posts to it */
    uint32_t process_id;        /* 0 when the system would not say */
    uint32_t tag;               /* 0 to 255 */
    uint32_t state;             /* PB_CLIENT_STUCK, PB_CLIENT_ENDED; 0 when well */
    uint32_t last_failure;      /* the system's code for its last post that failed; 0 when none did */
    uint32_t reserved;          /* 0; puts registered_at_ms at 24 in the 32-bit DLL as in the 64-bit one */
    uint64_t registered_at_ms;  /* ms since 1970, UTC */
    uint64_t posted;            /* notifications posted to it */
    uint64_t failed;            /* notifications that could not be posted to it */
    char program[PB_PROGRAM_NAME_SIZE]; /* its program's file name, cut to fit, zero-ended; "" unknown */
} pb_client_status;

PB_STATIC_ASSERT(sizeof(pb_options) == 12, pb_options_size);
PB_STATIC_ASSERT(sizeof(pb_broker_info) == 20, pb_broker_info_size);
PB_STATIC_ASSERT(sizeof(pb_burst) == 32, pb_burst_size);
PB_STATIC_ASSERT(offsetof(pb_burst, ring_start) == 16, pb_burst_ring_start_offset);
PB_STATIC_ASSERT(offsetof(pb_burst, received) == 28, pb_burst_received_offset);
PB_STATIC_ASSERT(sizeof(pb_line_settings) == 24, pb_line_settings_size);
PB_STATIC_ASSERT(sizeof(pb_line_status) == 56, pb_line_status_size);
PB_STATIC_ASSERT(offsetof(pb_line_status, settings) == 4, pb_line_status_settings_offset);
PB_STATIC_ASSERT(offsetof(pb_line_status, up) == 32, pb_line_status_up_offset);
PB_STATIC_ASSERT(offsetof(pb_line_status, changed_at_ms) == 40, pb_line_status_changed_at_ms_offset);
PB_STATIC_ASSERT(offsetof(pb_line_status, times_back) == 52, pb_line_status_times_back_offset);
PB_STATIC_ASSERT(sizeof(pb_status) == 128, pb_status_size);
PB_STATIC_ASSERT(offsetof(pb_status, started_at_ms) == 56, pb_status_started_at_ms_offset);
PB_STATIC_ASSERT(offsetof(pb_status, requests) == 88, pb_status_requests_offset);
PB_STATIC_ASSERT(offsetof(pb_status, client_count) == 120, pb_status_client_count_offset);
PB_STATIC_ASSERT(sizeof(pb_client_status) == 80, pb_client_status_size);
PB_STATIC_ASSERT(offsetof(pb_client_status, registered_at_ms) == 24, pb_client_status_registered_at_ms_offset);
PB_STATIC_ASSERT(offsetof(pb_client_status, failed) == 40, pb_client_status_failed_offset);
PB_STATIC_ASSERT(offsetof(pb_client_status, program) == 48, pb_client_status_program_offset);

/* A client of one broker, made by a pb_attach_ function and given back with
 * pb_detach. */
typedef struct pb_client pb_client;

/* The start calls' flags. */
#define PB_START_PUSH 1u   /* start it with --push: it reads its port as bytes arrive */
#define PB_START_STATUS 2u /* pb_start_broker_with only: --status, it publishes its line */
#define PB_START_STAY 4u   /* pb_start_broker_with only: --stay, it serves on after its last client */
#define PB_START_QUIET_READS 8u /* pb_start_broker_with only: --quiet-reads, no log line a burst */

/* The library's version: (major << 16) | (minor << 8) | patch. */
PB_API uint32_t PB_CALL pb_version(void);

/* Copies the text of the last failure on the calling thread into buffer (at
 * most capacity - 1 characters and a terminating zero) and returns the text's
 * whole length, so that a buffer too small shows. buffer may be NULL when
 * capacity is 0. A success leaves the text as it was. */
PB_API uint32_t PB_CALL pb_last_error_text(char* buffer, uint32_t capacity);

/* Starts a broker on port_name ("COM3", or "\\\\.\\COM12" above COM9) at
 * baud_rate, its output appended to log_path (NULL or "": no log), detached
 * from this process's console and holding none of its handles, and waits up
 * to timeout_ms until it answers. exe_path NULL means port_broker.exe beside
 * this DLL. flags: 0 or PB_START_PUSH. Fills started. PB_BAD_ARGUMENT for a
 * port name that is empty, holds white space or a quote, or begins with "--";
 * PB_NO_BROKER when it ends first (it could not open the port, say, or
 * another broker serves its port number; the text says which, with the
 * system's words for a port that would not open), PB_TIMED_OUT,
 * PB_SYSTEM_ERROR when it cannot be started. The broker ends when its last
 * registered client unregisters, or when told to quit. */
PB_API pb_result PB_CALL pb_start_broker(const char* exe_path, const char* port_name,
                                         int32_t baud_rate, const char* log_path, uint32_t flags,
                                         uint32_t timeout_ms, pb_broker_info* started);

/* pb_start_broker with the line's settings too (line NULL: the defaults) and
 * flags PB_START_PUSH, PB_START_STATUS, PB_START_STAY (the broker ends only
 * when told to quit) and PB_START_QUIET_READS. A broker given settings other than
 * the defaults publishes its line whatever the flags; with the defaults only
 * PB_START_STATUS makes it (pb_line_status_of). PB_BAD_ARGUMENT, before any
 * process starts, for a code out of its range or settings no port can hold
 * (5 data bits with 2 stop bits, DTR held where the flow control drives it,
 * ...); PB_NO_BROKER when the port refuses them. */
PB_API pb_result PB_CALL pb_start_broker_with(const char* exe_path, const char* port_name,
                                              int32_t baud_rate, const pb_line_settings* line,
                                              const char* log_path, uint32_t flags,
                                              uint32_t timeout_ms, pb_broker_info* started);

/* Attach the calling thread to a broker: the one whose main thread is
 * broker_thread_id (pb_start_broker's started.thread_id), the one on
 * port_number (3 for COM3), or the only one running. Fill *client, to be
 * given back with pb_detach. PB_NO_BROKER when there is none (or, for
 * pb_attach_running, more than one), PB_TIMED_OUT. options may be NULL. */
PB_API pb_result PB_CALL pb_attach_thread(uint32_t broker_thread_id, const pb_options* options,
                                          pb_client** client);
PB_API pb_result PB_CALL pb_attach_port(int32_t port_number, const pb_options* options,
                                        pb_client** client);
PB_API pb_result PB_CALL pb_attach_running(const pb_options* options, pb_client** client);

/* Unregisters if registered (ignoring a broker that has gone) and frees the
 * client. NULL is allowed and does nothing. */
PB_API pb_result PB_CALL pb_detach(pb_client* client);

/* The broker the client is attached to. */
PB_API pb_result PB_CALL pb_broker_info_of(const pb_client* client, pb_broker_info* broker);

/* Fills status with the broker's line as it publishes it now: the way to
 * learn whether it does. PB_NO_STATUS (status all zeros) for a broker started
 * with neither line settings nor PB_START_STATUS. A copy out of shared
 * memory, cheap enough to ask as often as the line's coming and going
 * matters. Any thread may ask, though not while another detaches the
 * client. */
PB_API pb_result PB_CALL pb_line_status_of(const pb_client* client, pb_line_status* status);

/* Fills status with what the broker has counted and its line, and the first
 * capacity entries of clients (which may be NULL when capacity is 0) with its
 * clients in table order, all from one snapshot: the way to see who is on the
 * line and who is stuck. *count (count may be NULL) gets the entries filled;
 * status->client_count says how many the broker has, so a capacity of
 * PB_MAX_CLIENTS always holds them all. PB_NO_STATUS (status all zeros,
 * *count 0) for a broker started with neither line settings nor
 * PB_START_STATUS. Sends the broker nothing: any thread may ask, though not
 * while another detaches the client. */
PB_API pb_result PB_CALL pb_status_of(const pb_client* client, pb_status* status,
                                      pb_client_status* clients, uint32_t capacity,
                                      uint32_t* count);

/* Sets *taken to 1 when a client that still runs holds tag (0 to 255), else
 * 0. Takes 200 ms or more when the tag is held. */
PB_API pb_result PB_CALL pb_query_tag(pb_client* client, uint32_t tag, int32_t* taken);

/* Claims tag (0 to 255) for this client: from then on it is told of every
 * burst. PB_REFUSED when a client that still runs holds it. A registered
 * client that registers again moves to the new tag. */
PB_API pb_result PB_CALL pb_register(pb_client* client, uint32_t tag);

/* Gives the registration up. The broker ends when this leaves it no client. */
PB_API pb_result PB_CALL pb_unregister(pb_client* client);

/* Writes size bytes to the broker's port (registered clients only), in
 * requests of at most 2048 bytes, each awaited. After a failure some of the
 * requests may have gone out already. */
PB_API pb_result PB_CALL pb_send(pb_client* client, const void* data, uint32_t size);

/* pb_send in two halves, so that the caller gets its next bytes ready while
 * the broker writes these: pb_begin_send does what pb_send does up to the
 * last request, which it posts without waiting for the reply; the data may
 * change once it returns. pb_finish_send waits for that reply (up to the
 * reply time-out counted from pb_begin_send) and says how the send ended, as
 * pb_send would have; with no send pending it returns PB_OK. While a send is
 * pending every other request of the client (pb_send, pb_begin_send,
 * pb_register, pb_unregister, pb_query_tag) fails with PB_BAD_ARGUMENT and
 * makes none, and so does every request of the thread's other clients until
 * the send's reply has come; pb_receive and pb_tick work as ever. A
 * pb_attach_ call, pb_start_broker or a pb_detach of another client on the
 * thread first waits for that reply, and keeps it for pb_finish_send. */
PB_API pb_result PB_CALL pb_begin_send(pb_client* client, const void* data, uint32_t size);
PB_API pb_result PB_CALL pb_finish_send(pb_client* client);

/* pb_finish_send without the wait: *finished 1 once the send is over (the
 * result then says how it ended), 0, with PB_OK, while its reply has not
 * come and its time-out has not passed. */
PB_API pb_result PB_CALL pb_try_finish_send(pb_client* client, int32_t* finished);

/* Waits up to timeout_ms for the next burst, ticking a broker without push
 * mode meanwhile. With one, fills burst (received 1) and copies its
 * burst->size bytes to buffer; with none, PB_OK and received 0. A burst
 * larger than capacity: PB_BUFFER_TOO_SMALL, burst filled with received 0 and
 * size the capacity needed; the burst is kept for the next call. */
PB_API pb_result PB_CALL pb_receive(pb_client* client, uint32_t timeout_ms, pb_burst* burst,
                                    uint8_t* buffer, uint32_t capacity);

/* Asks the broker to read its port now (a push broker reads it anyway). */
PB_API pb_result PB_CALL pb_tick(pb_client* client);

/* Tells the broker to end; it does not reply. */
PB_API pb_result PB_CALL pb_quit_broker(pb_client* client);

/* Waits up to timeout_ms for the broker to end; *ended 1 once it has. */
PB_API pb_result PB_CALL pb_wait_for_broker_end(pb_client* client, uint32_t timeout_ms,
                                                int32_t* ended);

#ifdef __cplusplus
}
#endif

#endif /* PORT_BROKER_CLIENT_H */
