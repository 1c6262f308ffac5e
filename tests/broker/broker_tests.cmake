# The broker exe end to end under wine, on virtual lines COM1, COM6 and COM12
# (COM20 never gets a line: a test puts a plain file there, a port that opens
# but cannot be set).
port_broker_test(broker_e2e_test
  SOURCES broker/broker_e2e_test.cpp
  LIBS windows_test_support channel_core
  TIMEOUT 300)
add_dependencies(broker_e2e_test port_broker)
foreach(line 1 6 12)
  port_broker_virtual_line(broker_e2e_test ${line})
endforeach()

port_broker_test(broker_faults_test
  SOURCES broker/broker_faults_test.cpp
  LIBS windows_test_support channel_core
  TIMEOUT 300)
add_dependencies(broker_faults_test port_broker test_peer)
port_broker_virtual_line(broker_faults_test 7)
port_broker_virtual_line(broker_faults_test 8)

# Push mode end to end, on lines of its own: 16 (the device writes), 17 (its
# far end is never read) and 18 (stopped halfway).
port_broker_test(broker_push_test
  SOURCES broker/broker_push_test.cpp
  LIBS windows_test_support channel_core
  TIMEOUT 300)
add_dependencies(broker_push_test port_broker)
foreach(line 16 17 18)
  port_broker_virtual_line(broker_push_test ${line})
endforeach()

# Clients that are killed or stopped beside healthy ones, on line 14.
port_broker_test(broker_client_trouble_test
  SOURCES broker/broker_client_trouble_test.cpp
  LIBS windows_test_support channel_core
  TIMEOUT 300)
add_dependencies(broker_client_trouble_test port_broker test_peer)
port_broker_virtual_line(broker_client_trouble_test 14)
