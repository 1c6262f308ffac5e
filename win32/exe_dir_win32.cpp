#include "exe_dir_win32.h"

#include <windows.h>

namespace {

// Its address names the module this file was linked into.
const char g_inThisModule = 0;

std::string FolderOf(HMODULE module)
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    const std::string full(path, length);
    return full.substr(0, full.find_last_of("\\/") + 1);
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
