# Tests of the Windows side. They run under wine through the emulator wrapper,
# each exe in one go; a peer exe plays the client processes.
add_library(windows_test_support STATIC
  support/broker_session_win32.cpp
  support/file_in_place_of_port_win32.cpp)
target_include_directories(windows_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(windows_test_support PUBLIC harness_win32 channel_win32 win32_base)
port_broker_warnings(windows_test_support)

add_executable(test_peer support/test_peer.cpp)
target_link_libraries(test_peer PRIVATE windows_test_support broker_client channel_win32)
port_broker_warnings(test_peer)

port_broker_test(channel_win32_test
  SOURCES channel/shared_port_area_win32_test.cpp channel/client_platform_win32_test.cpp
          channel/status_block_win32_test.cpp
  LIBS channel_broker_win32 windows_test_support)
add_dependencies(channel_win32_test test_peer)

include(${CMAKE_CURRENT_SOURCE_DIR}/serial/serial_tests.cmake)
include(${CMAKE_CURRENT_SOURCE_DIR}/broker/broker_tests.cmake)
include(${CMAKE_CURRENT_SOURCE_DIR}/client/client_tests.cmake)
include(${CMAKE_CURRENT_SOURCE_DIR}/soak/soak_tests.cmake)
include(${CMAKE_CURRENT_SOURCE_DIR}/package/package_tests.cmake)
include(${CMAKE_CURRENT_SOURCE_DIR}/bridge/bridge_e2e_tests.cmake)
include(${CMAKE_CURRENT_SOURCE_DIR}/broker/line_e2e_tests.cmake)
include(${CMAKE_CURRENT_SOURCE_DIR}/broker/everyday_use_e2e_tests.cmake)
