// The broker's status counting on Windows: the system it asks about a new
// client's process and program, and the time.
#pragma once

#include "status_counting.h"

StatusSystem Win32StatusSystem();
