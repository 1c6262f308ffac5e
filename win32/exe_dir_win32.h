// Where the running program lies. The project's programs find each other
// there: the CLI starts the broker from beside itself, tests their peers, and
// the client DLL the broker from beside the DLL.
#pragma once

#include <string>

// The folder of the running exe, with a trailing backslash.
std::string ExeDir();

// The folder of the module this code is linked into (the exe, or a DLL that
// holds it), with a trailing backslash.
std::string ModuleDir();
