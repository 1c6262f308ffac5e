// The broker's message loops on Windows: they wait, hand every message to
// HandleMessage and poll the port after it; the decisions are the portable
// code's. Each returns when the broker is to end (WM_QUIT, or a message
// whose outcome is End), for the exit path.
#pragma once

#include "message_protocol.h"
#include "serial_link.h"
#include "serial_port.h"

// The default mode: waits for messages alone, and reads the port only after
// each one it has handled.
void ServeMessages(const BrokerSettings& settings, SerialLink& link);

// Push mode, on a port opened for overlapped I/O: waits for messages and for
// the port's input at once (no time-out while the wake-up read is armed, so
// a silent line and an empty queue cost nothing), handles every queued
// message as the default mode does, and polls the port also when its input
// woke the broker. While a stream keeps bytes waiting after each poll, it
// polls again at once (serving the messages queued in between) instead of
// arming the wake-up read and waiting. A wake-up read that keeps failing is retried on a
// back-off (wake_backoff.h).
void ServePushed(const BrokerSettings& settings, CSerialPort& port);
