# Native tests of broker_bridge's portable parts: its command line, a
# connection's bookkeeping and its backlog, and what it publishes of its
# connections.
port_broker_test(bridge_program_test
  SOURCES
    bridge/bridge_args_test.cpp
    bridge/bridge_connection_test.cpp
    bridge/send_backlog_test.cpp
    bridge/bridge_status_test.cpp
  LIBS bridge_program_core)
target_include_directories(bridge_program_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/client/cli_kit)
