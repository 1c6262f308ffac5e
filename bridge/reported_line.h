// What the bridge tells its RFC 2217 peers of the broker's line, from what the
// client library knows of the broker: the line it publishes, or, from a broker
// that publishes none, the line every such broker serves. Portable.
#pragma once

#include "broker_info.h"
#include "broker_line.h"
#include "line_settings.h"

// A broker that publishes no line: 8N1 without flow control, DTR and RTS on,
// at the rate it was started with; the bridge has always answered so.
LineSettings ReportedLine(const BrokerInfo& broker);

// The line a broker publishes, in RFC 2217's values: the rate the port reads
// back, the framing, each flow control as RFC 2217 splits it into outbound
// and inbound, DTR and RTS as held (on unless held off), and up or down.
LineSettings ReportedLine(const BrokerLine& line);
