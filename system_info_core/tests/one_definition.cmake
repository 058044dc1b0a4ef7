# Fails when two members of the core's archive define the same strong
# symbol. The linker takes the first member that resolves a name and never
# pulls the other, so two functions differing only in their return type (not
# part of a C++ name's mangling) link silently, and callers of the one left
# out run the other.
execute_process(COMMAND "${NM}" --defined-only -A "${ARCHIVE}" OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${ARCHIVE}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(seen "")
set(duplicates "")
foreach(line IN LISTS lines)
  # "archive:member:address T symbol"
  if(line MATCHES "^[^:]+:([^:]+):[0-9a-f]+ [TDBR] (.+)$")
    set(member "${CMAKE_MATCH_1}")
    set(symbol "${CMAKE_MATCH_2}")
    string(MD5 key "${symbol}")
    if(DEFINED "seen_${key}" AND NOT "${seen_${key}}" STREQUAL "${member}")
      list(APPEND duplicates "${symbol} (${seen_${key}} and ${member})")
    else()
      set("seen_${key}" "${member}")
    endif()
  endif()
endforeach()
if(duplicates)
  string(REPLACE ";" "\n  " text "${duplicates}")
  message(FATAL_ERROR "defined in two members:\n  ${text}")
endif()
