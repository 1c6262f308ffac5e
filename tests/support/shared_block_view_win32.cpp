#include "shared_block_view_win32.h"

SharedBlockView::SharedBlockView(int32_t portNumber, Opening opening)
{
    char name[32];
    SharedAreaName(portNumber, name, sizeof name);
    m_mapping = opening == CreateIfMissing
                    ? CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0,
                                         static_cast<DWORD>(SHARED_AREA_SIZE), name)
                    : OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
    if (m_mapping != NULL) {
        m_area = static_cast<SharedPortArea*>(MapViewOfFile(
            m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, static_cast<SIZE_T>(SHARED_AREA_SIZE)));
    }
}

SharedBlockView::~SharedBlockView()
{
    if (m_area != nullptr) {
        UnmapViewOfFile(m_area);
    }
    if (m_mapping != NULL) {
        CloseHandle(m_mapping);
    }
}
