# One place for the warning level, so every target is held to the same bar.
function(port_broker_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                                              -Wconversion -Wsign-conversion -Werror)
  endif()
endfunction()
