# What `cmake --install` puts in place and CPack zips for Windows users: the
# programs (port_broker_program), the client library with its headers, its
# DLL and a CMake package, an example in C, the licence and a short text.
include(CMakePackageConfigHelpers)

set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/PortBroker)

install(TARGETS broker_client_package port_broker_client EXPORT PortBrokerTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PORT_BROKER_CLIENT_HEADERS} client/c_api/port_broker_client.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/port_broker)
install(EXPORT PortBrokerTargets NAMESPACE PortBroker:: DESTINATION ${config_dir})

configure_package_config_file(cmake/PortBrokerConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/PortBrokerConfig.cmake INSTALL_DESTINATION ${config_dir})
# A consumer of the other width is turned away: the version file checks the pointer size.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/PortBrokerConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/PortBrokerConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/PortBrokerConfigVersion.cmake
  DESTINATION ${config_dir})

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(PORT_BROKER_PACKAGE_ARCH win64)
  set(PB_WINDOWS_WIDTH 64-bit)
else()
  set(PORT_BROKER_PACKAGE_ARCH win32)
  set(PB_WINDOWS_WIDTH 32-bit)
endif()

# The text for Windows users names every program with its description.
get_target_property(programs port_broker_version PORT_BROKER_PROGRAMS)
set(PB_PROGRAM_LINES "")
foreach(program IN LISTS programs)
  get_target_property(description ${program} PORT_BROKER_DESCRIPTION)
  string(LENGTH "${program}.exe" length)
  math(EXPR padding "24 - ${length}")
  if(padding LESS 1)
    set(padding 1)
  endif()
  string(REPEAT " " ${padding} spaces)
  string(APPEND PB_PROGRAM_LINES "  bin\\${program}.exe${spaces}${description}\n")
endforeach()
configure_file(packaging/README-windows.txt.in ${CMAKE_CURRENT_BINARY_DIR}/README-windows.txt @ONLY
  NEWLINE_STYLE CRLF)
configure_file(LICENSE ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README-windows.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
  DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME port-broker)
set(CPACK_PACKAGE_VENDOR "the port broker developers")
# The zip's name without .zip, also the folder it unpacks into.
set(PORT_BROKER_PACKAGE_NAME port-broker-${PROJECT_VERSION}-${PORT_BROKER_PACKAGE_ARCH})
set(CPACK_PACKAGE_FILE_NAME ${PORT_BROKER_PACKAGE_NAME})
set(CPACK_STRIP_FILES TRUE)
set(CPACK_VERBATIM_VARIABLES TRUE)
include(CPack)
