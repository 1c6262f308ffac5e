// A whole screen of lines drawn in place in the console window, as top
// redraws it every second: from the window's top, each line written over to
// the window's width, the rows below cleared, the cursor left under the last
// line. Through the console API rather than escape sequences, so it draws
// right on any Windows console, and under wine in a terminal, whose console
// turns the same calls into the terminal's own sequences.
#pragma once

#include "status_view.h"

#include <windows.h>

#include <string>
#include <vector>

class ConsoleScreen {
public:
    // Standard output, when it is a console.
    ConsoleScreen();

    // One frame; lines beyond the window's width or height are cut. When
    // standard output is a file or a pipe, each frame is written after the
    // last, a blank line between them.
    void Draw(const std::vector<std::string>& lines);

    // The window's size now, less the row for the cursor, for a frame made
    // to fit it; no limit when standard output is a file or a pipe.
    WindowSize Window() const;

private:
    HANDLE m_out;  // the process's standard output, not this class's to close
    bool m_inPlace = false;
};
