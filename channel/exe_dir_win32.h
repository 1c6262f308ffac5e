// Where the running program lies. The project's programs find each other
// there: the CLI starts the broker from beside itself, tests their peers.
#pragma once

#include <string>

// The folder of the running exe, with a trailing backslash.
std::string ExeDir();
