# Run after each link of port_broker_client.dll (mingw-w64): fails the build
# when the DLL would need a DLL that Windows does not have of itself (the
# compiler's runtime, say), or when its exported names are not exactly the
# functions its header declares (a name missing, or decorated).
#   cmake -DOBJDUMP=... -DDLL=... -DHEADER=... -P CheckClientDll.cmake

# What every Windows has: the system's own DLLs and the C runtime it ships.
set(system_dlls KERNEL32.dll USER32.dll ADVAPI32.dll msvcrt.dll)

execute_process(COMMAND "${OBJDUMP}" -p "${DLL}" OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" name "${import}")
  string(STRIP "${name}" name)
  list(FIND system_dlls "${name}" known)
  if(known EQUAL -1)
    message(FATAL_ERROR "${DLL} needs ${name}, which Windows does not ship; link it statically")
  endif()
endforeach()

# The export table's name list: lines "[   0] name" after its heading.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${DLL} exports nothing")
endif()
string(SUBSTRING "${dump}" ${at} -1 table)
string(REGEX MATCHALL "\n[ \t]*\\[ *[0-9]+\\] [^\n]+" rows "${table}")
set(exported "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^\n[ \t]*\\[ *[0-9]+\\] " "" name "${row}")
  string(STRIP "${name}" name)
  list(APPEND exported "${name}")
endforeach()

file(READ "${HEADER}" header)
string(REGEX MATCHALL "PB_CALL (pb_[a-z_]+)\\(" declarations "${header}")
set(declared "")
foreach(declaration IN LISTS declarations)
  string(REGEX REPLACE "PB_CALL (pb_[a-z_]+)\\(" "\\1" name "${declaration}")
  list(APPEND declared "${name}")
endforeach()

list(SORT exported)
list(SORT declared)
if(NOT exported STREQUAL declared)
  message(FATAL_ERROR "${DLL} exports\n  ${exported}\nwhere its header declares\n  ${declared}")
endif()
