#include "character_cut.h"
#include "serial_exception.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// A code the system has no text for (the customer bit is set).
const DWORD CODE_WITHOUT_TEXT = 0x2000F00Du;

// What the system itself says for code: the reference the exception's text
// is held to, since wine's wording is not Windows'.
std::string SystemText(DWORD code)
{
    LPSTR text = NULL;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        NULL, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT), reinterpret_cast<LPSTR>(&text),
        0, NULL);
    std::string result(text != NULL ? text : "", length);
    LocalFree(text);
    return result;
}

std::unique_ptr<CSerialException> CaughtFrom(DWORD lastError, DWORD code)
{
    try {
        SetLastError(lastError);
        ThrowSerialException(code);
    } catch (CSerialException* e) {
        return std::unique_ptr<CSerialException>(e);
    }
    return nullptr;
}

TEST(SerialException, CodeZeroTakesTheLastErrorAndAnyOtherCodeIsKept)
{
    struct Case {
        DWORD lastError;
        DWORD thrown;
        DWORD expected;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, 0, ERROR_FILE_NOT_FOUND},
        {ERROR_ACCESS_DENIED, ERROR_INVALID_FUNCTION, ERROR_INVALID_FUNCTION},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CSerialException> e = CaughtFrom(c.lastError, c.thrown);
        ASSERT_NE(nullptr, e) << "thrown " << c.thrown;
        EXPECT_EQ(c.expected, e->m_dwCode) << "thrown " << c.thrown;
        EXPECT_TRUE(e->m_bAutoDelete);
    }
}

TEST(SerialException, CanBeCaughtAsTheBaseAndDeletedThroughIt)
{
    try {
        ThrowSerialException(ERROR_FILE_NOT_FOUND);
    } catch (CException* e) {
        std::unique_ptr<CException> owned(e);
        EXPECT_TRUE(e->IsKindOf(&CSerialException::classCSerialException));
        char text[256];
        EXPECT_TRUE(e->FormatErrorText(text, sizeof text));  // reaches the override
        EXPECT_EQ(SystemText(ERROR_FILE_NOT_FOUND), text);
        return;
    }
    FAIL() << "nothing was thrown";
}

TEST(SerialException, RunTimeClassRecordsChainToTheRoot)
{
    CSerialException e(0);
    const CRuntimeClass* record = e.GetRuntimeClass();
    ASSERT_EQ(&CSerialException::classCSerialException, record);

    // A record's size is what a caller that knows only the record sets aside
    // for an object: the table pointer, then BOOL m_bAutoDelete, then DWORD
    // m_dwCode, laid out as the compilers for each width lay them out.
    struct Expected {
        const char* name;
        int size32;
        int size64;
    };
    const Expected chain[] = {
        {"CSerialException", 12, 16},
        {"CException", 8, 16},
        {"CObject", 4, 8},
    };
    const bool wide = sizeof(void*) == 8;
    for (const Expected& expected : chain) {
        ASSERT_NE(nullptr, record) << expected.name;
        EXPECT_STREQ(expected.name, record->m_lpszClassName);
        EXPECT_EQ(wide ? expected.size64 : expected.size32, record->m_nObjectSize) << expected.name;
        EXPECT_EQ(0xFFFFu, record->m_wSchema) << expected.name;
        EXPECT_EQ(nullptr, record->m_pfnCreateObject) << expected.name;
        record = record->m_pBaseClass;
    }
    EXPECT_EQ(nullptr, record);

    EXPECT_TRUE(e.IsKindOf(&CObject::classCObject));
    EXPECT_FALSE(CException().IsKindOf(&CSerialException::classCSerialException));
}

// The text is the system's own, line end included; a code the system has no
// text for gives FALSE and an empty buffer. Either way the help context is 0.
TEST(SerialException, TextIsTheSystemsOwnOrNothing)
{
    struct Case {
        DWORD code;
        BOOL found;
    };
    const Case cases[] = {{ERROR_FILE_NOT_FOUND, TRUE}, {CODE_WITHOUT_TEXT, FALSE}};
    for (const Case& c : cases) {
        const std::string expected = SystemText(c.code);
        ASSERT_EQ(c.found != FALSE, !expected.empty()) << c.code;

        CSerialException e(c.code);
        char text[4096];
        std::memset(text, 'x', sizeof text - 1);
        text[sizeof text - 1] = '\0';
        UINT helpContext = 77;
        EXPECT_EQ(c.found, e.FormatErrorText(text, sizeof text, &helpContext)) << c.code;
        EXPECT_EQ(expected, text) << c.code;
        EXPECT_EQ(0u, helpContext) << c.code;
        EXPECT_EQ(expected, e.ErrorText()) << c.code;
    }
}

TEST(SerialException, ShortBufferTakesTheFirstBytesAndStillCountsAsFound)
{
    const std::string full = SystemText(ERROR_FILE_NOT_FOUND);
    ASSERT_GT(full.size(), 10u);

    CSerialException e(ERROR_FILE_NOT_FOUND);
    char text[16];
    std::memset(text, 'x', sizeof text);
    EXPECT_TRUE(e.FormatErrorText(text, 10));
    EXPECT_EQ(full.substr(0, 9), text);
    EXPECT_EQ('x', text[10]);  // nothing written past maxChars

    EXPECT_TRUE(e.FormatErrorText(text, 1));
    EXPECT_STREQ("", text);
}

bool EveryByteLeads(unsigned char)
{
    return true;
}

// The text is cut by the lead-byte test in force; NULL puts the system's back,
// under which the ASCII text of the message is cut at any byte.
TEST(SerialException, DoubleByteCharacterThatDoesNotFitIsLeftOut)
{
    const std::string full = SystemText(ERROR_FILE_NOT_FOUND);
    ASSERT_GT(full.size(), 10u);
    CSerialException e(ERROR_FILE_NOT_FOUND);
    char text[16];

    // Read as pairs, nine bytes end half-way through the fifth character.
    SetLeadByteTest(EveryByteLeads);
    const BOOL cut = e.FormatErrorText(text, 10);
    const std::string cutText = text;
    const BOOL even = e.FormatErrorText(text, 11);
    const std::string evenText = text;
    const LeadByteTest replaced = SetLeadByteTest(NULL);
    const BOOL systemCut = e.FormatErrorText(text, 10);
    const std::string systemCutText = text;

    EXPECT_TRUE(cut);
    EXPECT_EQ(full.substr(0, 8), cutText);
    EXPECT_TRUE(even);
    EXPECT_EQ(full.substr(0, 10), evenText);
    EXPECT_EQ(EveryByteLeads, replaced);
    EXPECT_TRUE(systemCut);
    EXPECT_EQ(full.substr(0, 9), systemCutText);
}

// The const form is the base's and has no text, even for a code that has one.
TEST(SerialException, ConstQueryYieldsNoText)
{
    const CSerialException e(ERROR_FILE_NOT_FOUND);
    char text[32] = "left over";
    UINT helpContext = 77;
    EXPECT_FALSE(e.FormatErrorText(text, sizeof text, &helpContext));
    EXPECT_STREQ("", text);
    EXPECT_EQ(0u, helpContext);
    EXPECT_FALSE(e.FormatErrorText(NULL, 0, NULL));
}

}  // namespace
