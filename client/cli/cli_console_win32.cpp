#include "cli_console_win32.h"

#include <atomic>
#include <deque>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

class InputLines {
public:
    InputLines()
    {
        std::thread reader([this]() { ReadAll(); });
        reader.detach();  // a read that never returns must not hold up the exit
    }
    bool Take(std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_lines.empty()) {
            return false;
        }
        line = m_lines.front();
        m_lines.pop_front();
        return true;
    }
    bool Ended() const { return m_ended; }

private:
    void ReadAll()
    {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line[line.size() - 1] == '\r') {
                line.erase(line.size() - 1);
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(line);
        }
        m_ended = true;
    }

    std::mutex m_mutex;
    std::deque<std::string> m_lines;
    std::atomic<bool> m_ended{false};
};

// The whole process lives as long as the command, and the reader thread may
// still be in a read when it ends: the lines are never freed.
InputLines& Input()
{
    static InputLines* input = new InputLines;
    return *input;
}

}  // namespace

bool TakeInputLine(std::string& line)
{
    return Input().Take(line);
}

bool InputEnded()
{
    return Input().Ended();
}
