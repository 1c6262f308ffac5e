# port_broker_library(NAME SOURCES... [LINKS TARGETS...]): a static library of
# one folder, whose headers its users include by name, linked publicly to
# what its headers need and held to the project's warnings. Every folder
# makes its libraries through here, so they are all made alike.
function(port_broker_library name)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_LINKS)
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
  endif()
  port_broker_warnings(${name})
endfunction()
