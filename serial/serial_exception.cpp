#include "serial_exception.h"

#include "character_cut.h"

#include <cstring>

namespace {

const DWORD MESSAGE_FLAGS =
    FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
const DWORD MESSAGE_LANGUAGE = MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT);
static_assert(MESSAGE_FLAGS == 0x1300, "flags of the message query");
static_assert(MESSAGE_LANGUAGE == 0x0800, "the system's default language");

const UINT ERROR_TEXT_CAPACITY = 4096;

}  // namespace

const CRuntimeClass CSerialException::classCSerialException = {
    "CSerialException", static_cast<int>(sizeof(CSerialException)), SCHEMA_NOT_STORED, NULL,
    &CException::classCException};

CSerialException::CSerialException(DWORD code) : m_dwCode(code)
{
}

const CRuntimeClass* CSerialException::GetRuntimeClass() const
{
    return &classCSerialException;
}

CSerialException::~CSerialException() = default;

BOOL CSerialException::FormatErrorText(LPSTR buffer, UINT maxChars, PUINT helpContext)
{
    if (helpContext != NULL) {
        *helpContext = 0;
    }
    LPSTR text = NULL;
    // With ALLOCATE_BUFFER the buffer argument receives a pointer to the
    // system's allocation, hence the cast of its address.
    const DWORD length = FormatMessageA(MESSAGE_FLAGS, NULL, m_dwCode, MESSAGE_LANGUAGE,
                                        reinterpret_cast<LPSTR>(&text), 0, NULL);
    if (length == 0) {
        if (maxChars > 0) {
            buffer[0] = '\0';
        }
        return FALSE;
    }
    CopyWholeCharacters(buffer, maxChars, text, length, CurrentLeadByteTest());
    LocalFree(text);
    return TRUE;
}

std::string CSerialException::ErrorText()
{
    std::string text(ERROR_TEXT_CAPACITY, '\0');
    FormatErrorText(&text[0], ERROR_TEXT_CAPACITY, NULL);
    text.resize(std::strlen(text.c_str()));
    return text;
}

void ThrowSerialException(DWORD code)
{
    if (code == 0) {
        code = GetLastError();
    }
    throw new CSerialException(code);
}
