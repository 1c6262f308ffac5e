// Samples of another process's memory.
#pragma once

#include "process_memory.h"

#include <windows.h>

// Samples the process (opened with PROCESS_QUERY_INFORMATION and
// PROCESS_VM_READ); false, with GetLastError() set, when the system will not
// tell.
bool SampleMemory(HANDLE process, ProcessMemory& memory);
