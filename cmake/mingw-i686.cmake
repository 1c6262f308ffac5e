# Cross build of the Windows program with mingw-w64 for 32-bit x86.
# The -posix compilers are used because GoogleTest needs std::mutex, which the
# -win32 thread model lacks; -static keeps the exe free of extra DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
