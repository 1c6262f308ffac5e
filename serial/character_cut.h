// Copying message text into a fixed buffer without splitting a character of
// a double-byte code page: half a character at the end would turn into a
// different character, or none, when the text is shown.
#pragma once

#include <cstddef>

// True when byte is the first of a two-byte character.
typedef bool (*LeadByteTest)(unsigned char byte);

// The test FormatErrorText uses. By default it asks the system about its ANSI
// code page, the one FormatMessageA writes in. Tests set their own, so the cut
// can be tried without changing the machine's code page; NULL puts the
// system's test back. Returns the previous test.
LeadByteTest SetLeadByteTest(LeadByteTest test);
LeadByteTest CurrentLeadByteTest();

// Copies at most capacity - 1 bytes of text (length bytes long) into buffer,
// then a terminating zero. Where a two-byte character does not fit whole, the
// copy stops before it. Returns the number of bytes copied; writes nothing
// when capacity is 0.
size_t CopyWholeCharacters(char* buffer, size_t capacity, const char* text, size_t length,
                           LeadByteTest isLeadByte);
