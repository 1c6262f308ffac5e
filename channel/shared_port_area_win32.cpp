#include "shared_port_area_win32.h"

#include "shared_port_area.h"

#include <windows.h>

int CreateSharedPortArea(int portNumber)
{
    char name[32];
    SharedAreaName(portNumber, name, sizeof name);
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(SHARED_AREA_SIZE), name);
    if (mapping == NULL) {
        return SHARED_AREA_CREATE_FAILED;
    }
    void* view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0,
                               static_cast<SIZE_T>(SHARED_AREA_SIZE));
    if (view == NULL) {
        return SHARED_AREA_MAP_FAILED;
    }
    g_sharedArea = static_cast<SharedPortArea*>(view);
    return 0;
}
