#include "exception_base.h"

#include <cstdio>
#include <string>

namespace {

BOOL NoErrorText(LPSTR buffer, UINT maxChars, PUINT helpContext)
{
    if (helpContext != NULL) {
        *helpContext = 0;
    }
    if (buffer != NULL && maxChars > 0) {
        buffer[0] = '\0';
    }
    return FALSE;
}

}  // namespace

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    for (const CRuntimeClass* record = this; record != NULL; record = record->m_pBaseClass) {
        if (record == base) {
            return true;
        }
    }
    return false;
}

const CRuntimeClass CObject::classCObject = {
    "CObject", static_cast<int>(sizeof(CObject)), SCHEMA_NOT_STORED, NULL, NULL};

const CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &classCObject;
}

CObject::~CObject() = default;

void CObject::Serialize(CArchive&)
{
}

bool CObject::IsKindOf(const CRuntimeClass* runtimeClass) const
{
    return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}

const CRuntimeClass CException::classCException = {
    "CException", static_cast<int>(sizeof(CException)), SCHEMA_NOT_STORED, NULL,
    &CObject::classCObject};

CException::CException(BOOL autoDelete) : m_bAutoDelete(autoDelete)
{
}

const CRuntimeClass* CException::GetRuntimeClass() const
{
    return &classCException;
}

CException::~CException() = default;

BOOL CException::FormatErrorText(LPSTR buffer, UINT maxChars, PUINT helpContext)
{
    return NoErrorText(buffer, maxChars, helpContext);
}

BOOL CException::FormatErrorText(LPSTR buffer, UINT maxChars, PUINT helpContext) const
{
    return NoErrorText(buffer, maxChars, helpContext);
}

void CException::ReportError()
{
    std::string text(1024, '\0');
    if (!FormatErrorText(&text[0], static_cast<UINT>(text.size()))) {
        text = "No error message is available.\n";
    }
    std::fputs(text.c_str(), stderr);
}
