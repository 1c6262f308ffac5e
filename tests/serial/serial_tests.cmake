# Tests of the serial layer. The exception and the settings transform need no
# port; the port tests use the virtual lines 3 and 4, and COM19, never given a
# line, with a plain file in its place: a port that opens but cannot be set.
port_broker_test(serial_test
  SOURCES serial/serial_exception_test.cpp serial/character_cut_test.cpp
          serial/dcb_settings_test.cpp
  LIBS serial)

port_broker_test(serial_port_test
  SOURCES serial/serial_port_test.cpp
  LIBS serial windows_test_support)
port_broker_virtual_line(serial_port_test 3)
port_broker_virtual_line(serial_port_test 4)

# A port opened for overlapped I/O, on virtual line 10.
port_broker_test(arrival_watch_win32_test
  SOURCES serial/arrival_watch_win32_test.cpp
  LIBS serial)
port_broker_virtual_line(arrival_watch_win32_test 10)
