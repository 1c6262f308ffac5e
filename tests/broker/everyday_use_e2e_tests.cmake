# The broker as people who run it every day meet it: one broker for each port
# number (a second one refused on line 50 while the first streams, a killed
# one followed by a new one on line 51), a started broker that stays (line
# 52), and every error's words and status; COM77 never gets a line. Driven by
# a Python script; broker_cli finds brokers by port number, which asks every
# broker in the prefix, so it runs alone.
if(CMAKE_CROSSCOMPILING)
  add_test(NAME everyday_use_e2e_test
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/broker/everyday_use_e2e_test.py
            --build ${CMAKE_BINARY_DIR} --source ${PROJECT_SOURCE_DIR}
            --served-line 50 --killed-line 51 --started-line 52 --missing-port 77)
  set_tests_properties(everyday_use_e2e_test PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE)
  foreach(line 50 51 52)
    port_broker_virtual_line(everyday_use_e2e_test ${line})
  endforeach()
endif()
