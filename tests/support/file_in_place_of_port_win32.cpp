#include "file_in_place_of_port_win32.h"

#include "line_names.h"
#include "owned_handle_win32.h"

#include <windows.h>

FileInPlaceOfPort::FileInPlaceOfPort(int number)
    : m_path(WindowsPathOf(PORT_BROKER_BINARY_DIR "/lines/com" + std::to_string(number))),
      m_portName(ComPath(number))
{
    // CREATE_NEW: a pty already there means a line is started on it.
    const OwnedHandle file(CreateFileA(m_path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, NULL));
    m_made = static_cast<bool>(file);
}

FileInPlaceOfPort::~FileInPlaceOfPort()
{
    if (m_made) {
        DeleteFileA(m_path.c_str());
    }
}
