# Native tests of broker_bridge's portable parts: its command line, the
# addresses --allow lets in, a connection's bookkeeping, its backlog and what
# it holds for the port, what it reports of the line, and what it publishes of
# its connections.
port_broker_test(bridge_program_test
  SOURCES
    bridge/bridge_args_test.cpp
    bridge/allowed_addresses_test.cpp
    bridge/bridge_connection_test.cpp
    bridge/peer_sends_test.cpp
    bridge/reported_line_test.cpp
    bridge/send_backlog_test.cpp
    bridge/bridge_status_test.cpp
  LIBS bridge_program_core)
target_include_directories(bridge_program_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/client/cli_kit)
