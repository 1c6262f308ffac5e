# Native tests of the client library's portable parts and of broker_cli's
# command line, choice of broker and output layout.
port_broker_test(client_core_test
  SOURCES
    client/ring_reader_test.cpp
    client/ring_reader_concurrency_test.cpp
    client/send_split_test.cpp
    client/cli_args_test.cpp
    client/broker_choice_test.cpp
    client/cli_format_test.cpp
  LIBS broker_cli_core broker_client_core)

# The C interface's portable part, and its header as a C99 compiler takes it.
port_broker_test(c_api_core_test
  SOURCES client/c_api_core_test.cpp client/c_header_c99_check.c
  LIBS broker_client_c_core)
set_source_files_properties(client/c_header_c99_check.c PROPERTIES COMPILE_OPTIONS -std=c99)
