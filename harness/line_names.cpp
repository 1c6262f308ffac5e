#include "line_names.h"

std::string ComPath(int number)
{
    return "\\\\.\\COM" + std::to_string(number);
}

std::string FarEndComPath(int line)
{
    return ComPath(FAR_END_OFFSET + line);
}

std::string WindowsPathOf(const std::string& unixPath)
{
    std::string path = "Z:" + unixPath;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}
