// broker_cli status --json: what status shows, as one JSON object on one
// line, for scripts. Key names are stable (the README lists them); counts,
// ids and times are JSON numbers (times in ms since 1970, UTC), yes-or-no
// fields true or false, names strings. Portable, so it is tested without
// Windows.
#pragma once

#include "status_view.h"
#include "wall_time.h"

#include <string>

// The object, without a line end. A broker without status gives "broker"
// with "status": false and no "line", "counts", "clients" or "bridges".
std::string StatusJson(const StatusShown& shown, const WallClock& clock);

// text as a JSON string, quotes included: ", \ and control characters
// escaped, and each byte above 0x7F as \u00XX (program names come in the
// system's code page, which JSON's UTF-8 cannot take as they are).
std::string JsonString(const std::string& text);
