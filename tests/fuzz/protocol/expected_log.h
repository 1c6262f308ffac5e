// The broker's log lines as the rules word them, appended to the model's log.
// Built by appending, without temporary strings: the model's log is built for
// every step of every input.
#pragma once

#include "message_protocol.h"
#include "serial_link.h"

#include <cstddef>
#include <cstdint>
#include <string>

// "NAME: CLIENT=wParam,lParam", in hex: a request the broker knows.
void AppendRequestLine(std::string& log, const char* name, const BrokerMessage& msg);
// A message the broker does not know, its three numbers in signed decimal.
void AppendUnknownLine(std::string& log, const BrokerMessage& msg);
// A failed port call; the system's text ends the line, or a line end does.
void AppendPortErrorLine(std::string& log, const char* operation, const PortError& error);
// A post attempt that failed with a code other than an invalid thread id;
// the broker ends no line after it.
void AppendPostErrorLine(std::string& log, uint32_t error);
// A client whose notification used up every attempt, in push mode; and the
// same client when one reaches it again.
void AppendStoppedTakingLine(std::string& log, uint32_t thread);
void AppendTakesAgainLine(std::string& log, uint32_t thread);
// A send that the port gave up at its bound after written of count bytes.
void AppendWriteTimedOutLine(std::string& log, int32_t written, int32_t count);
// A burst of total bytes read, WritePos now at next.
void AppendReadLine(std::string& log, size_t total, int32_t next);
// The last client unregistered, which ends the broker.
void AppendNoClientLine(std::string& log);
void AppendTickLine(std::string& log);
