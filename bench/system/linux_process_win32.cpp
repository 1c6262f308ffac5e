#include "linux_process_win32.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

const std::string PROC_FOLDER = "Z:\\proc\\";

// Calls each with the name of every entry of folder that is a number.
void ForEachNumbered(const std::string& folder, const std::function<void(const std::string&)>& each)
{
    WIN32_FIND_DATAA entry;
    const HANDLE find = FindFirstFileA((folder + "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if (std::isdigit(static_cast<unsigned char>(entry.cFileName[0]))) {
            each(entry.cFileName);
        }
    } while (FindNextFileA(find, &entry));
    FindClose(find);
}

bool ReadText(const std::string& path, std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    text.clear();
    char buffer[4096];
    for (size_t size; (size = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, size);
    }
    std::fclose(file);
    return true;
}

// The file name at the end of a Windows or a Unix path, in lower case.
std::string FileName(const std::string& path)
{
    std::string name = path.substr(path.find_last_of("\\/") + 1);
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

}  // namespace

uint32_t LinuxProcessOfProgram(const std::string& exePath)
{
    // Every wine process of this run has the run's own prefix in its
    // environment, which no other run's has.
    const char* prefix = std::getenv("WINEPREFIX");
    const std::string prefixWord = std::string("WINEPREFIX=") + (prefix != nullptr ? prefix : "");
    uint32_t found = 0;
    int matches = 0;
    ForEachNumbered(PROC_FOLDER, [&](const std::string& pid) {
        std::string commandLine, environment;
        // Words are separated by NULs, and the first is the program, as
        // whoever started it named it.
        if (!ReadText(PROC_FOLDER + pid + "\\cmdline", commandLine) ||
            FileName(commandLine.substr(0, commandLine.find('\0'))) != FileName(exePath) ||
            !ReadText(PROC_FOLDER + pid + "\\environ", environment) ||
            (prefix != nullptr && environment.find(prefixWord + '\0') == std::string::npos)) {
            return;
        }
        found = static_cast<uint32_t>(std::strtoul(pid.c_str(), nullptr, 10));
        ++matches;
    });
    return matches == 1 ? found : 0;
}

bool LinuxCpuSeconds(uint32_t pid, double& seconds)
{
    const std::string tasks = PROC_FOLDER + std::to_string(pid) + "\\task\\";
    unsigned long long nanoseconds = 0;
    bool read = false;
    // The first number of a thread's schedstat: its time on a CPU, in ns.
    ForEachNumbered(tasks, [&](const std::string& thread) {
        std::string text;
        if (ReadText(tasks + thread + "\\schedstat", text)) {
            nanoseconds += std::strtoull(text.c_str(), nullptr, 10);
            read = true;
        }
    });
    seconds = static_cast<double>(nanoseconds) / 1e9;
    return read;
}
