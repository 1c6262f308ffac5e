#include "console_screen_win32.h"

#include <algorithm>
#include <cstdio>

// The cursor stays visible: wine's console, in a terminal, moves the
// terminal's cursor under the frame only while it shows, and Ctrl-C's echo
// and whatever comes after top then land there.
ConsoleScreen::ConsoleScreen() : m_out(GetStdHandle(STD_OUTPUT_HANDLE))
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    m_inPlace = GetConsoleScreenBufferInfo(m_out, &info) != FALSE;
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
    // The whole window in one write of its cells, which never moves the
    // cursor, wraps or scrolls: a frame stays where the last one was,
    // whatever its lines hold, and comes whole rather than row by row.
    const SMALL_RECT window = info.srWindow;
    const SHORT width = static_cast<SHORT>(window.Right - window.Left + 1);
    const SHORT height = static_cast<SHORT>(window.Bottom - window.Top + 1);
    CHAR_INFO blank;
    blank.Char.AsciiChar = ' ';
    blank.Attributes = info.wAttributes;
    std::vector<CHAR_INFO> cells(static_cast<size_t>(width) * static_cast<size_t>(height), blank);
    const size_t drawn = std::min(lines.size(), static_cast<size_t>(height));
    for (size_t row = 0; row < drawn; ++row) {
        const std::string& line = lines[row];
        for (size_t column = 0; column < line.size() && column < static_cast<size_t>(width); ++column) {
            cells[row * static_cast<size_t>(width) + column].Char.AsciiChar = line[column];
        }
    }
    SMALL_RECT region = window;
    WriteConsoleOutputA(m_out, cells.data(), COORD{width, height}, COORD{0, 0}, &region);
    const SHORT below = static_cast<SHORT>(std::min(drawn, static_cast<size_t>(height - 1)));
    SetConsoleCursorPosition(m_out, COORD{window.Left, static_cast<SHORT>(window.Top + below)});
}

WindowSize ConsoleScreen::Window() const
{
    WindowSize window;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (m_inPlace && GetConsoleScreenBufferInfo(m_out, &info)) {
        window.columns = static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
        // One row stays for the cursor under the frame, where Ctrl-C's echo
        // and whatever comes after top land.
        const SHORT rows = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top);
        window.rows = rows > 0 ? static_cast<size_t>(rows) : 1;
    }
    return window;
}
