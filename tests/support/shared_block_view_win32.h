// A broker's shared block as a client process sees it: opened (or made, for a
// test that must preset it before the broker starts) by port number, mapped
// whole, and let go of at the end of the scope.
#pragma once

#include "shared_port_area.h"

#include <windows.h>

#include <cstdint>

class SharedBlockView {
public:
    enum Opening { OpenExisting, CreateIfMissing };

    explicit SharedBlockView(int32_t portNumber, Opening opening = OpenExisting);
    ~SharedBlockView();
    SharedBlockView(const SharedBlockView&) = delete;
    SharedBlockView& operator=(const SharedBlockView&) = delete;

    // nullptr when the block could not be opened or mapped.
    SharedPortArea* Area() const { return m_area; }

private:
    HANDLE m_mapping = NULL;
    SharedPortArea* m_area = nullptr;
};
