# broker_bridge end to end: the broker and the bridge under wine, their
# clients real Linux programs on 127.0.0.1, driven by a Python script (Debian's
# /usr/bin/python3, which sees python3-serial). Lines 21 (a push broker) and
# 22 (a broker that must be ticked); the script opens their far ends itself.
if(CMAKE_CROSSCOMPILING)
  add_test(NAME bridge_e2e_test
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/bridge/bridge_e2e_test.py
            --build ${CMAKE_BINARY_DIR} --source ${PROJECT_SOURCE_DIR} --push-line 21 --tick-line 22)
  set_tests_properties(bridge_e2e_test PROPERTIES TIMEOUT 900)
  port_broker_virtual_line(bridge_e2e_test 21)
  port_broker_virtual_line(bridge_e2e_test 22)
endif()
