// The error of the serial layer: every failed system call on the port is
// thrown as a CSerialException carrying the code GetLastError() gave.
//
// Exceptions are made on the heap and thrown by pointer; whoever catches one
// owns it and deletes it.
#pragma once

#include "exception_base.h"

#include <windows.h>

#include <string>

class CSerialException : public CException {
public:
    explicit CSerialException(DWORD code);

    const CRuntimeClass* GetRuntimeClass() const override;
    ~CSerialException() override;

    // The system's message text for m_dwCode, in the system's default
    // language, with the line end it usually carries. At most maxChars - 1
    // bytes are copied, cut only between whole characters; a cut text still
    // counts as found. Stores 0 through helpContext when it is given. Returns
    // FALSE, with an empty buffer, when the system has no text for the code.
    BOOL FormatErrorText(LPSTR buffer, UINT maxChars, PUINT helpContext = NULL) override;
    using CException::FormatErrorText;  // the const form stays the base's

    // The message text as a string; empty when the system has none. Goes
    // through the virtual FormatErrorText, so a subclass's text is used.
    std::string ErrorText();

    static const CRuntimeClass classCSerialException;

    DWORD m_dwCode;
};

// Throws new CSerialException(code); a code of 0 means "whatever
// GetLastError() says now". Callers pass GetLastError() read right after the
// call that failed, before anything else can change it.
[[noreturn]] void ThrowSerialException(DWORD code);
