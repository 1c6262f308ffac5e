# Which wine runs this build tree's exes: the 64-bit loader for an x86_64
# build, the 32-bit one for an i686 build. tools/wine-run reads the result.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  find_program(WINE_LOADER NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(WINE_LOADER NAMES wine64 wine)
  set(WINE_ARCH win64)
else()
  find_program(WINE_LOADER NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(WINE_LOADER NAMES wine)
  set(WINE_ARCH win32)
endif()
find_program(WINE_SERVER NAMES wineserver64 wineserver32 wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(WINE_SERVER NAMES wineserver)
file(WRITE "${CMAKE_BINARY_DIR}/wine.env"
  "WINE_LOADER='${WINE_LOADER}'\nWINE_ARCH='${WINE_ARCH}'\nWINE_SERVER='${WINE_SERVER}'\n")
