# The client library and broker_cli against the real broker under wine, and
# against a broker played by a thread of the test (fake_broker_win32) for the
# paths a real one does not take. Each test exe has a virtual line of its own:
# the library COM11, the CLI COM13. Both look for brokers among the running
# processes, which asks every broker in the prefix a query; they run alone so
# that no other test's broker gets a query it did not expect (and so that a
# list finds no broker when none of theirs runs).
port_broker_test(broker_client_test
  SOURCES client/broker_client_win32_test.cpp client/late_replies_win32_test.cpp
          client/fake_broker_win32.cpp
  LIBS broker_client windows_test_support
  TIMEOUT 300)
add_dependencies(broker_client_test port_broker test_peer)
port_broker_virtual_line(broker_client_test 11)
set_tests_properties(broker_client_test PROPERTIES RUN_SERIAL TRUE)

port_broker_test(broker_cli_test
  SOURCES client/broker_cli_win32_test.cpp client/fake_broker_win32.cpp
  LIBS broker_client windows_test_support port_broker_version
  TIMEOUT 300)
add_dependencies(broker_cli_test port_broker broker_cli)
port_broker_virtual_line(broker_cli_test 13)
set_tests_properties(broker_cli_test PROPERTIES RUN_SERIAL TRUE)

# The C interface (port_broker_client.dll) and the C example, on the virtual
# line COM2. They look for brokers among the running processes, so they run
# alone, as the tests above do.
port_broker_test(c_api_test
  SOURCES client/c_api_win32_test.cpp
  LIBS port_broker_client windows_test_support
  TIMEOUT 300)
add_dependencies(c_api_test port_broker c_client)
port_broker_virtual_line(c_api_test 2)
set_tests_properties(c_api_test PROPERTIES RUN_SERIAL TRUE)

# Starting a broker as a user does: the starter's output ends while the broker
# runs, the broker is not in the starter's console, and a port name that would
# not stay one word is refused. Virtual line COM41; it looks for no broker
# among the running processes, so it runs beside the others.
port_broker_test(broker_start_test
  SOURCES client/broker_start_win32_test.cpp
  LIBS broker_client windows_test_support
  TIMEOUT 300)
add_dependencies(broker_start_test port_broker broker_cli)
port_broker_virtual_line(broker_start_test 41)

# broker_cli status and top end to end (status --json parsed and its counts
# compared with what happened, a bridge's connections; top drawn in a tmux
# pane and read back), driven by a Python script. Lines 46 (a broker with
# status), 47 (one without) and 48 (top); every broker is named by its
# thread, so it runs beside the others.
if(CMAKE_CROSSCOMPILING)
  add_test(NAME cli_status_e2e_test
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/client/cli_status_e2e_test.py
            --build ${CMAKE_BINARY_DIR} --source ${PROJECT_SOURCE_DIR}
            --status-line 46 --plain-line 47 --top-line 48)
  set_tests_properties(cli_status_e2e_test PROPERTIES TIMEOUT 600)
  port_broker_virtual_line(cli_status_e2e_test 46)
  port_broker_virtual_line(cli_status_e2e_test 47)
  port_broker_virtual_line(cli_status_e2e_test 48)
endif()
