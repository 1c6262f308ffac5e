# Native tests of the client library's portable parts (the selection of a
# broker read as the programs' options name it, what a thread is owed and
# which threads are kept for late answers) and of broker_cli's command
# line, byte texts and output layout.
port_broker_test(client_core_test
  SOURCES
    client/ring_reader_test.cpp
    client/ring_reader_concurrency_test.cpp
    client/send_split_test.cpp
    client/broker_selection_test.cpp
    client/kept_threads_test.cpp
    client/owed_replies_test.cpp
    client/cli_args_test.cpp
    client/byte_text_test.cpp
    client/cli_format_test.cpp
    client/status_view_test.cpp
    client/line_watch_test.cpp
    client/text_table_test.cpp
    client/start_arguments_test.cpp
    client/start_failure_test.cpp
  LIBS broker_cli_core broker_client_core)
target_include_directories(client_core_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/client/cli_kit)

# The command-line kit, and the command lines of the programs that share it
# (what each refuses and why, what each usage tells) in one table.
port_broker_test(cli_kit_test
  SOURCES
    client/cli_kit/option_table_test.cpp
    client/cli_kit/program_main_test.cpp
    client/cli_kit/number_text_test.cpp
    client/cli_kit/client_program_command_lines_test.cpp
  LIBS broker_cli_core bridge_program_core port_broker_version)
target_include_directories(cli_kit_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/client/cli_kit)

# The C interface's portable part, and its header as a C99 compiler takes it.
port_broker_test(c_api_core_test
  SOURCES client/c_api_core_test.cpp client/c_header_c99_check.c
  LIBS broker_client_c_core)
set_source_files_properties(client/c_header_c99_check.c PROPERTIES COMPILE_OPTIONS -std=c99)
