# What makes a target one of the package's programs: the version resource
# that Explorer's Properties shows, made from the build's one version number,
# and its place in the package. A new program needs one line:
#   port_broker_program(target "what it is, in a few words")
# The description must not hold double quotes: it goes into a resource script.

set(PORT_BROKER_PRODUCT "Port broker")
set(PORT_BROKER_COPYRIGHT "Copyright (c) 2026 the port broker developers. MIT licence.")
set(PORT_BROKER_VERSION_RC_IN "${CMAKE_CURRENT_LIST_DIR}/version.rc.in")
include(GNUInstallDirs)

# Stamps target (an exe or a DLL) with the version resource.
function(port_broker_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  if(description MATCHES "\"")
    message(FATAL_ERROR "the description of ${target} holds a double quote")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(PB_FILE_TYPE VFT_DLL)
    set(PB_FILE_NAME "${target}${CMAKE_SHARED_LIBRARY_SUFFIX}")
  else()
    set(PB_FILE_TYPE VFT_APP)
    set(PB_FILE_NAME "${target}${CMAKE_EXECUTABLE_SUFFIX}")
  endif()
  set(PB_TARGET ${target})
  set(PB_DESCRIPTION "${description}")
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
  configure_file("${PORT_BROKER_VERSION_RC_IN}" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
  set_property(TARGET ${target} PROPERTY PORT_BROKER_DESCRIPTION "${description}")
endfunction()

# Stamps the program and puts it in the package's bin folder. The list of
# programs is kept on the version target, so that a generator expression
# reads it whole wherever it stands ($<TARGET_PROPERTY:port_broker_version,
# PORT_BROKER_PROGRAMS>): the tests and the package's text for Windows users
# take every program from it.
function(port_broker_program target description)
  port_broker_version_resource(${target} "${description}")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(TARGET port_broker_version APPEND PROPERTY PORT_BROKER_PROGRAMS ${target})
endfunction()
