# The soak under load: the real broker on the virtual line COM15, the device
# at COM115 and client processes of the soak exe itself; in push mode on a
# line of its own, COM9 (device at COM109), so that both may run at once, and
# with that line pulled and put back twice. The suite runs a short form of
# each; tools/soak.sh runs a long one.
add_executable(broker_soak
  ${CMAKE_CURRENT_SOURCE_DIR}/soak/soak_main_win32.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/soak/soak_args.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/soak/soak_controller_win32.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/soak/soak_line_pulls_win32.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/soak/soak_device_win32.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/soak/soak_device_end_win32.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/soak/soak_clients_win32.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/soak/soak_memory.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/soak/soak_report.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/soak/soak_result.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/soak/soak_client_win32.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/soak/soak_client_parts_win32.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/soak/soak_watcher_win32.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/soak/soak_stream.cpp)
target_link_libraries(broker_soak PRIVATE harness_win32 broker_client)
port_broker_warnings(broker_soak)
add_dependencies(broker_soak port_broker)

add_test(NAME broker_soak COMMAND broker_soak --seconds 20)
set_tests_properties(broker_soak PROPERTIES TIMEOUT 240)
port_broker_virtual_line(broker_soak 15)

add_test(NAME broker_soak_push COMMAND broker_soak --push --line 9 --seconds 20 --pull-line 2)
set_tests_properties(broker_soak_push PROPERTIES TIMEOUT 240)
port_broker_virtual_line(broker_soak_push 9)

# The device's end of a line pulled between a count of the bytes waiting and
# their read, on line 19.
port_broker_test(soak_device_end_test
  SOURCES soak/soak_device_end_win32_test.cpp soak/soak_device_end_win32.cpp
  LIBS windows_test_support)
port_broker_virtual_line(soak_device_end_test 19)
