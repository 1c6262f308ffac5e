#include "console_screen_win32.h"

#include <algorithm>
#include <cstdio>

ConsoleScreen::ConsoleScreen() : m_out(GetStdHandle(STD_OUTPUT_HANDLE))
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    m_inPlace = GetConsoleScreenBufferInfo(m_out, &info) && GetConsoleCursorInfo(m_out, &m_cursor);
    if (m_inPlace) {
        CONSOLE_CURSOR_INFO hidden = m_cursor;
        hidden.bVisible = FALSE;
        SetConsoleCursorInfo(m_out, &hidden);
    }
}

ConsoleScreen::~ConsoleScreen()
{
    if (m_inPlace) {
        SetConsoleCursorInfo(m_out, &m_cursor);
    }
}

void ConsoleScreen::Draw(const std::vector<std::string>& lines)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!m_inPlace || !GetConsoleScreenBufferInfo(m_out, &info)) {
        for (const std::string& line : lines) {
            std::printf("%s\n", line.c_str());
        }
        std::printf("\n");
        return;
    }
    // Written cell by cell, which never moves the cursor, wraps or scrolls:
    // a frame stays where the last one was, whatever its lines hold.
    const SMALL_RECT window = info.srWindow;
    const size_t width = static_cast<size_t>(window.Right - window.Left + 1);
    const SHORT height = static_cast<SHORT>(window.Bottom - window.Top + 1);
    const SHORT drawn = static_cast<SHORT>(std::min<size_t>(lines.size(), static_cast<size_t>(height)));
    DWORD written = 0;
    for (SHORT row = 0; row < height; ++row) {
        std::string text = row < drawn ? lines[static_cast<size_t>(row)].substr(0, width) : std::string();
        text.resize(width, ' ');
        const COORD at = {window.Left, static_cast<SHORT>(window.Top + row)};
        WriteConsoleOutputCharacterA(m_out, text.data(), static_cast<DWORD>(width), at, &written);
    }
    const COORD below = {window.Left, static_cast<SHORT>(window.Top + std::min<SHORT>(drawn, height - 1))};
    SetConsoleCursorPosition(m_out, below);
}
