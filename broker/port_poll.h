// Moves the bytes waiting at the port into the receive ring and announces
// them. Runs after every message that does not end the broker, and in push
// mode also when the port's input wakes it; the port is read nowhere else.
#pragma once

#include "serial_link.h"

// Reads everything waiting in pieces of at most READ_CHUNK bytes into one
// fixed buffer, appends each piece to the ring, then logs the burst and tells
// every client its start and length with a single notification. Nothing is
// allocated. A port failure is logged and ends the poll; what was read by then
// is still announced, and so is a burst cut short by a read that returned
// nothing. Returns how many bytes it moved. Needs g_sharedArea.
int32_t PollPort(SerialLink& port);

// Whether each burst gets its "Read:" line: yes unless the broker was started
// with --quiet-reads, for a busy line whose log would otherwise grow by a line
// a burst. Set once at start-up; nothing else about a poll changes.
void SetReadLines(bool logged);
