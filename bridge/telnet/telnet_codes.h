// Byte values of telnet (RFC 854, 855, 856, 857, 858) and of its COM port
// control option (RFC 2217), named once for the parser, the answers and the
// tests.
#pragma once

#include <cstdint>

const uint8_t TELNET_SE = 240;  // end of a subnegotiation
const uint8_t TELNET_NOP = 241;
const uint8_t TELNET_BREAK = 243;
const uint8_t TELNET_SB = 250;  // start of a subnegotiation
const uint8_t TELNET_WILL = 251;
const uint8_t TELNET_WONT = 252;
const uint8_t TELNET_DO = 253;
const uint8_t TELNET_DONT = 254;
const uint8_t TELNET_IAC = 255;  // interpret as command; doubled, a data byte

const uint8_t OPTION_BINARY = 0;
const uint8_t OPTION_ECHO = 1;
const uint8_t OPTION_SUPPRESS_GO_AHEAD = 3;
const uint8_t OPTION_COM_PORT = 44;

// COM port commands as the client sends them; the server answers each with
// the same command plus COM_PORT_SERVER_OFFSET.
const uint8_t COM_PORT_SIGNATURE = 0;
const uint8_t COM_PORT_SET_BAUDRATE = 1;
const uint8_t COM_PORT_SET_DATASIZE = 2;
const uint8_t COM_PORT_SET_PARITY = 3;
const uint8_t COM_PORT_SET_STOPSIZE = 4;
const uint8_t COM_PORT_SET_CONTROL = 5;
const uint8_t COM_PORT_NOTIFY_LINESTATE = 6;
const uint8_t COM_PORT_NOTIFY_MODEMSTATE = 7;
const uint8_t COM_PORT_FLOWCONTROL_SUSPEND = 8;
const uint8_t COM_PORT_FLOWCONTROL_RESUME = 9;
const uint8_t COM_PORT_SET_LINESTATE_MASK = 10;
const uint8_t COM_PORT_SET_MODEMSTATE_MASK = 11;
const uint8_t COM_PORT_PURGE_DATA = 12;
const uint8_t COM_PORT_SERVER_OFFSET = 100;

// Values of SET-CONTROL.
const uint8_t CONTROL_REQUEST_FLOW = 0;
const uint8_t CONTROL_FLOW_NONE = 1;
const uint8_t CONTROL_FLOW_XON_XOFF = 2;
const uint8_t CONTROL_FLOW_HARDWARE = 3;
const uint8_t CONTROL_REQUEST_BREAK = 4;
const uint8_t CONTROL_BREAK_ON = 5;
const uint8_t CONTROL_BREAK_OFF = 6;
const uint8_t CONTROL_REQUEST_DTR = 7;
const uint8_t CONTROL_DTR_ON = 8;
const uint8_t CONTROL_DTR_OFF = 9;
const uint8_t CONTROL_REQUEST_RTS = 10;
const uint8_t CONTROL_RTS_ON = 11;
const uint8_t CONTROL_RTS_OFF = 12;
const uint8_t CONTROL_REQUEST_INBOUND_FLOW = 13;
const uint8_t CONTROL_INBOUND_FLOW_NONE = 14;
const uint8_t CONTROL_INBOUND_FLOW_XON_XOFF = 15;
const uint8_t CONTROL_INBOUND_FLOW_HARDWARE = 16;
const uint8_t CONTROL_FLOW_DCD = 17;
const uint8_t CONTROL_INBOUND_FLOW_DTR = 18;
const uint8_t CONTROL_FLOW_DSR = 19;

// Values of PURGE-DATA.
const uint8_t PURGE_RECEIVE = 1;
const uint8_t PURGE_TRANSMIT = 2;
const uint8_t PURGE_BOTH = 3;

// Bits of NOTIFY-MODEMSTATE: a line's state, and the delta bit that says it
// changed since the last notification.
const uint8_t MODEM_DELTA_CTS = 0x01;
const uint8_t MODEM_DELTA_DSR = 0x02;
const uint8_t MODEM_CTS = 0x10;
const uint8_t MODEM_DSR = 0x20;
