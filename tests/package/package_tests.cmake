# The package: the version each program and the DLL carry, the zip's
# contents, and a program built elsewhere against the unpacked zip alone,
# run with the package's broker on the virtual line COM5 (package_consumer
# looks for brokers among the running processes, so it runs alone).
port_broker_test(version_resource_test
  SOURCES package/version_resource_win32_test.cpp
  LIBS port_broker_client windows_test_support port_broker_version version)
get_target_property(package_programs port_broker_version PORT_BROKER_PROGRAMS)
add_dependencies(version_resource_test ${package_programs})
target_compile_definitions(version_resource_test PRIVATE
  "PORT_BROKER_PROGRAM_FILES=\"$<JOIN:$<TARGET_PROPERTY:port_broker_version,PORT_BROKER_PROGRAMS>,.exe,>.exe\"")

# The tool chain file as CMake resolves a relative one: from the build tree,
# else from the source tree.
get_filename_component(package_toolchain "${CMAKE_TOOLCHAIN_FILE}" ABSOLUTE BASE_DIR "${CMAKE_BINARY_DIR}")
if(NOT EXISTS "${package_toolchain}")
  get_filename_component(package_toolchain "${CMAKE_TOOLCHAIN_FILE}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
endif()
set(package_work ${CMAKE_BINARY_DIR}/package-test)
add_test(NAME package_zip
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/package/package_test.sh ${CMAKE_BINARY_DIR}
          ${package_toolchain} ${package_work} ${PORT_BROKER_PACKAGE_NAME}
          "$<JOIN:$<TARGET_PROPERTY:port_broker_version,PORT_BROKER_PROGRAMS>, >" ${CMAKE_NM})
set_tests_properties(package_zip PROPERTIES FIXTURES_SETUP package TIMEOUT 600)

set(package_broker "Z:${package_work}/unpacked/${PORT_BROKER_PACKAGE_NAME}/bin/port_broker.exe")
string(REPLACE "/" "\\" package_broker "${package_broker}")
add_test(NAME package_consumer
  COMMAND ${PROJECT_SOURCE_DIR}/tools/wine-run ${CMAKE_BINARY_DIR}
          ${package_work}/consumer/bin/package_consumer.exe ${package_broker})
set_tests_properties(package_consumer PROPERTIES FIXTURES_REQUIRED package TIMEOUT 300 RUN_SERIAL TRUE)
port_broker_virtual_line(package_consumer 5)
