// A small root for the serial layer's exception: run-time class records, an
// object root and an exception base, with the virtual slots in a fixed order
// (class query, destructor, serialisation, the two message queries, the error
// report). Code that catches a CException* may call any of them without
// knowing the concrete class.
#pragma once

#include <windows.h>

class CObject;
class CArchive;  // nothing here stores objects; the slot only keeps its place

// One per class, made once as a constant: what a caller can learn about an
// object's class without the language's own type information.
struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;  // 0xFFFF: the class is never stored
    CObject* (*m_pfnCreateObject)();  // NULL: not made from its record
    const CRuntimeClass* m_pBaseClass;  // NULL only for CObject

    // True if this class is base or one of its descendants.
    bool IsDerivedFrom(const CRuntimeClass* base) const;
};

const UINT SCHEMA_NOT_STORED = 0xFFFF;

class CObject {
public:
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject();
    // Does nothing: no class of this layer is ever stored.
    virtual void Serialize(CArchive& archive);

    bool IsKindOf(const CRuntimeClass* runtimeClass) const;

    static const CRuntimeClass classCObject;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

class CException : public CObject {
public:
    explicit CException(BOOL autoDelete = TRUE);

    const CRuntimeClass* GetRuntimeClass() const override;
    ~CException() override;

    // Writes the exception's message text into buffer (maxChars characters,
    // zero-terminated) and stores 0 through helpContext when it is given.
    // The base has no text: it empties the buffer and returns FALSE.
    virtual BOOL FormatErrorText(LPSTR buffer, UINT maxChars, PUINT helpContext = NULL);
    // The same query for a const exception. It is not routed to the first
    // form, so a class that overrides only that one still answers FALSE here.
    virtual BOOL FormatErrorText(LPSTR buffer, UINT maxChars, PUINT helpContext = NULL) const;
    // Writes the message text (or a note that there is none) to standard
    // error: the program is a console program with no window to show it in.
    virtual void ReportError();

    static const CRuntimeClass classCException;

    // Set by the constructor; kept for code that wants to know whether the
    // catcher is expected to delete the object. Nothing here reads it.
    BOOL m_bAutoDelete;
};
