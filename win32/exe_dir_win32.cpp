#include "exe_dir_win32.h"

#include <windows.h>

namespace {

// Its address names the module this file was linked into.
const char g_inThisModule = 0;

std::string FolderOf(HMODULE module)
{
    // A path may be longer than MAX_PATH (a long folder, the \\?\ form): a
    // path cut short would name the wrong folder, so the buffer grows until
    // the whole of it fits.
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetModuleFileNameA(module, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) {
            return std::string();
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of("\\/") + 1);
}

}  // namespace

std::string ExeDir()
{
    return FolderOf(NULL);
}

std::string ModuleDir()
{
    HMODULE module = NULL;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            &g_inThisModule, &module)) {
        return ExeDir();
    }
    return FolderOf(module);
}
