# The fuzz target over the protocol and the client table. Every native build
# replays the checked-in corpus through it as an ordinary test; with clang and
# PORT_BROKER_FUZZ it is also built as a libFuzzer program (tools/fuzz.sh).
set(PORT_BROKER_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

add_executable(protocol_fuzz_replay
  ${PORT_BROKER_FUZZ_DIR}/protocol_fuzz.cpp
  ${PORT_BROKER_FUZZ_DIR}/replay_main.cpp)
target_link_libraries(protocol_fuzz_replay PRIVATE broker_core fake_client_platform)
target_include_directories(protocol_fuzz_replay PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
port_broker_warnings(protocol_fuzz_replay)
add_test(NAME protocol_fuzz_replay
         COMMAND protocol_fuzz_replay ${PORT_BROKER_FUZZ_DIR}/corpus)
set_tests_properties(protocol_fuzz_replay PROPERTIES TIMEOUT 300)

option(PORT_BROKER_FUZZ "Build the libFuzzer programs (clang only)" OFF)
if(PORT_BROKER_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "PORT_BROKER_FUZZ needs clang (libFuzzer); see tools/fuzz.sh")
  endif()
  # The sanitizer runtime also serves the coverage hooks of the instrumented
  # libraries in the other programs that link them, the tests among them.
  if(NOT PORT_BROKER_SANITIZE)
    message(FATAL_ERROR "PORT_BROKER_FUZZ needs PORT_BROKER_SANITIZE=ON")
  endif()
  # Coverage for the code under test, not only for the target itself.
  foreach(target channel_core broker_core fake_client_platform)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()
  add_executable(protocol_fuzz ${PORT_BROKER_FUZZ_DIR}/protocol_fuzz.cpp)
  target_link_libraries(protocol_fuzz PRIVATE broker_core fake_client_platform)
  target_include_directories(protocol_fuzz PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
  target_compile_options(protocol_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(protocol_fuzz PRIVATE -fsanitize=fuzzer)
  port_broker_warnings(protocol_fuzz)
endif()
