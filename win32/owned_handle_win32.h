// The one owner of a Win32 kernel handle: closes it when it goes, moves but
// never copies, so every handle has exactly one place that lets go of it.
#pragma once

#include <windows.h>

class OwnedHandle {
public:
    OwnedHandle() = default;
    // Takes over the handle. NULL and INVALID_HANDLE_VALUE both mean none,
    // since the system's calls give one or the other for a failure.
    explicit OwnedHandle(HANDLE handle) : m_handle(IsHandle(handle) ? handle : NULL) {}
    ~OwnedHandle() { Reset(); }

    OwnedHandle(OwnedHandle&& other) noexcept : m_handle(other.Release()) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept
    {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    HANDLE Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != NULL; }

    // Gives the handle up without closing it.
    HANDLE Release()
    {
        HANDLE handle = m_handle;
        m_handle = NULL;
        return handle;
    }

    // Closes the handle held, if any, and takes the new one.
    void Reset(HANDLE handle = NULL)
    {
        if (m_handle != NULL) {
            CloseHandle(m_handle);
        }
        m_handle = IsHandle(handle) ? handle : NULL;
    }

private:
    static bool IsHandle(HANDLE handle) { return handle != NULL && handle != INVALID_HANDLE_VALUE; }

    HANDLE m_handle = NULL;
};
