# The line settings end to end: brokers under wine started with them, each
# setting read back from the port end's termios on the Linux side, what
# broker_cli reports of the line, the refusals, and a line lost and taken back
# under a person's commands; driven by a Python script (Debian's
# /usr/bin/python3). Lines 23 (the settings) and 25 (lost and back); COM24
# gets a plain file from the script, a port that opens but takes no settings
# (and once a line of the script's own in its place), and COM26 nothing at all. broker_cli finds the brokers it
# started directly by their port number, which asks every broker in the prefix
# a query: the test runs alone, as the client tests do, so that no other
# test's broker gets a query it did not expect.
if(CMAKE_CROSSCOMPILING)
  add_test(NAME line_e2e_test
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/broker/line_e2e_test.py
            --build ${CMAKE_BINARY_DIR} --source ${PROJECT_SOURCE_DIR}
            --settings-line 23 --file-port 24 --lost-line 25 --missing-port 26)
  set_tests_properties(line_e2e_test PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE)
  port_broker_virtual_line(line_e2e_test 23)
  port_broker_virtual_line(line_e2e_test 25)
endif()
