# The README shows examples/c_client.c as it is built and run by the tests:
# the file, every line indented by four spaces, must stand in it whole.
#   cmake -DREADME=... -DEXAMPLE=... -P readme_example_check.cmake
file(READ "${README}" readme)
file(STRINGS "${EXAMPLE}" lines)
set(shown "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    string(APPEND shown "\n")
  else()
    string(APPEND shown "    ${line}\n")
  endif()
endforeach()
string(FIND "${readme}" "${shown}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md does not show ${EXAMPLE} as it is: copy it in again, indented by four spaces")
endif()
