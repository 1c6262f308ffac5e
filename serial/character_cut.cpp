#include "character_cut.h"

#include <windows.h>

#include <cstring>

namespace {

bool SystemLeadByte(unsigned char byte)
{
    return IsDBCSLeadByte(byte) != FALSE;
}

LeadByteTest g_leadByteTest = SystemLeadByte;

}  // namespace

LeadByteTest SetLeadByteTest(LeadByteTest test)
{
    const LeadByteTest previous = g_leadByteTest;
    g_leadByteTest = test != NULL ? test : SystemLeadByte;
    return previous;
}

LeadByteTest CurrentLeadByteTest()
{
    return g_leadByteTest;
}

size_t CopyWholeCharacters(char* buffer, size_t capacity, const char* text, size_t length,
                           LeadByteTest isLeadByte)
{
    if (capacity == 0) {
        return 0;
    }
    const size_t limit = length < capacity - 1 ? length : capacity - 1;
    // Walk from the start: a trail byte may have a lead byte's value, so only
    // the walk knows which bytes begin characters.
    size_t end = 0;
    while (end < limit) {
        const size_t width = isLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
        if (end + width > limit) {
            break;
        }
        end += width;
    }
    std::memcpy(buffer, text, end);
    buffer[end] = '\0';
    return end;
}
