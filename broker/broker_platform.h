// The broker's log policy where it meets the clients, and the client table's
// platform as the broker runs it.
//
// The log is standard output, buffered (see RunBroker). It reaches its reader
// at two points only: before every attempt to post to a client, so whoever
// reads the log alongside the replies never sees a reply, a notification or a
// retry ahead of the lines logged before it; and before every wait for a
// message, so nothing logged sits in the buffer while the broker sleeps.
#pragma once

#include "client_platform.h"

// Hands everything logged so far to the log's reader.
void FlushLog();

// The system's platform with the log flushed before every post attempt.
//
// livenessKnown false says the system gave the broker no way to tell whether
// a thread runs. The broker then says so on the log, once, and counts every
// client as alive, and none as ended: a client taken for ended would lose its
// tag to the first stranger that asks, while one wrongly kept only holds its
// tag until it unregisters. Keeps a copy of the system's post for the life of the process.
ClientPlatform BrokerClientPlatform(const ClientPlatform& system, bool livenessKnown);
