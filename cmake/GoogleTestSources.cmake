# GoogleTest comes from source (Debian's googletest package puts it in
# /usr/src/googletest) so that the same sources build natively and with mingw.
# Tests are skipped, with a notice, when neither a source tree nor an installed
# package is found: the product itself never needs GoogleTest.
set(GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest source tree")
set(PORT_BROKER_HAVE_GTEST OFF)
if(EXISTS "${GTEST_SOURCE_DIR}/CMakeLists.txt")
  # The same runtime as the rest of the build (static with Visual Studio too).
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory("${GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  set(PORT_BROKER_HAVE_GTEST ON)
else()
  find_package(GTest QUIET)
  if(GTest_FOUND)
    add_library(gtest ALIAS GTest::gtest)
    add_library(gtest_main ALIAS GTest::gtest_main)
    set(PORT_BROKER_HAVE_GTEST ON)
  else()
    message(STATUS "GoogleTest not found: tests are not built")
  endif()
endif()
