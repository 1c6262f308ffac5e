// What broker_cli takes from its console while a command runs (beside
// Ctrl-C, which stop_request_win32.h catches): the lines typed (or piped) to
// it, read on a thread of their own so that receiving goes on while the
// keyboard is waited for.
#pragma once

#include <string>

// The next line of standard input, without its line end; false when none has
// come yet. The reading starts with the first call.
bool TakeInputLine(std::string& line);

// True once standard input has ended (every line may not be taken yet).
bool InputEnded();
