// Creation of the shared block on Windows.
#pragma once

const int SHARED_AREA_CREATE_FAILED = -1;
const int SHARED_AREA_MAP_FAILED = -2;

// Creates (or opens, if a client or an earlier broker already made it) the
// block "TALVIREN_<portNumber>_" and maps it into g_sharedArea, leaving its
// contents as they are. Returns 0, or one of the failures above. The handle and
// view are kept until the process ends.
int CreateSharedPortArea(int portNumber);
