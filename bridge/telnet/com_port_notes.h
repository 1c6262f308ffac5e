// How the bridge's log lines name COM port commands and the requests it
// cannot follow.
#pragma once

#include <cstdint>
#include <string>

// "SET-BAUDRATE", "PURGE-DATA", ...; "command 55" for one RFC 2217 lacks.
std::string ComPortCommandName(uint8_t command);

// The note for a request to change what the broker's port has.
std::string CannotChangeNote(const std::string& asked, const std::string& kept);
