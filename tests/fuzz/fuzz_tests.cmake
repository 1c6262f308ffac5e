# The fuzz targets: the protocol and the client table (protocol_fuzz), and the
# bridge's telnet session (telnet_fuzz). Every native build replays each one's
# checked-in corpus through it as an ordinary test; with clang and
# PORT_BROKER_FUZZ they are also built as libFuzzer programs (tools/fuzz.sh).
set(PORT_BROKER_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

# The protocol target's model of the broker, one part a file; built once for
# the replay and the libFuzzer program alike.
add_library(protocol_fuzz_model STATIC
  ${PORT_BROKER_FUZZ_DIR}/protocol/broker_model.cpp
  ${PORT_BROKER_FUZZ_DIR}/protocol/client_table_model.cpp
  ${PORT_BROKER_FUZZ_DIR}/protocol/expected_log.cpp
  ${PORT_BROKER_FUZZ_DIR}/protocol/input_decoder.cpp
  ${PORT_BROKER_FUZZ_DIR}/protocol/log_capture.cpp
  ${PORT_BROKER_FUZZ_DIR}/protocol/port_model.cpp
  ${PORT_BROKER_FUZZ_DIR}/protocol/ring_model.cpp
  ${PORT_BROKER_FUZZ_DIR}/protocol/send_path_model.cpp)
target_include_directories(protocol_fuzz_model PUBLIC
  ${PORT_BROKER_FUZZ_DIR} ${PORT_BROKER_FUZZ_DIR}/protocol ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(protocol_fuzz_model PUBLIC broker_core fake_client_platform)
port_broker_warnings(protocol_fuzz_model)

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
  # Coverage for the code under test and the model, not only for the target
  # itself.
  foreach(target channel_core broker_core fake_client_platform bridge_core protocol_fuzz_model)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()
endif()

# port_broker_fuzz_target(NAME CORPUS LIBS...): NAME.cpp replayed over the
# folder CORPUS as the test NAME_replay, and the libFuzzer program NAME.
function(port_broker_fuzz_target name corpus)
  add_executable(${name}_replay
    ${PORT_BROKER_FUZZ_DIR}/${name}.cpp ${PORT_BROKER_FUZZ_DIR}/replay_main.cpp)
  set(programs ${name}_replay)
  if(PORT_BROKER_FUZZ)
    add_executable(${name} ${PORT_BROKER_FUZZ_DIR}/${name}.cpp)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    list(APPEND programs ${name})
  endif()
  foreach(program ${programs})
    target_link_libraries(${program} PRIVATE ${ARGN})
    target_include_directories(${program} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
    port_broker_warnings(${program})
  endforeach()
  add_test(NAME ${name}_replay COMMAND ${name}_replay ${PORT_BROKER_FUZZ_DIR}/${corpus})
  set_tests_properties(${name}_replay PROPERTIES TIMEOUT 300)
endfunction()

port_broker_fuzz_target(protocol_fuzz corpus protocol_fuzz_model)
port_broker_fuzz_target(telnet_fuzz telnet_corpus bridge_core)

# What users and other processes hand the programs: the broker's line options
# (line_options_fuzz), the bridge's --allow list (allow_list_fuzz), status
# --json of snapshots holding any names and counts (status_json_fuzz), whose
# JSON a strict reader of the tests' own reads back (strict_json.h), and the
# status blocks as anyone who can open them may leave them, read and shown as
# broker_cli shows them (status_block_fuzz), with the broker's and the
# bridge's writers beside a second writer.
add_library(strict_json STATIC ${PORT_BROKER_FUZZ_DIR}/strict_json.cpp)
target_include_directories(strict_json PUBLIC ${PORT_BROKER_FUZZ_DIR})
port_broker_warnings(strict_json)
port_broker_test(strict_json_test SOURCES fuzz/strict_json_test.cpp LIBS strict_json)
if(PORT_BROKER_FUZZ)
  foreach(target channel_broker broker_client_core cli_kit broker_cli_core bridge_program_core strict_json)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endforeach()
endif()
port_broker_fuzz_target(line_options_fuzz line_options_corpus broker_core)
port_broker_fuzz_target(allow_list_fuzz allow_list_corpus bridge_program_core)
port_broker_fuzz_target(status_json_fuzz status_json_corpus broker_cli_core strict_json)
port_broker_fuzz_target(status_block_fuzz status_corpus broker_cli_core channel_broker bridge_program_core)
