# Lists the tests of the ctest run that just ended which skipped, each under the reason it gave,
# so that a run's last lines say what did not run and why, also when "100% tests passed".
# ctest runs it after the tests (CTEST_CUSTOM_POST_TEST); it reads ctest's log of the run:
#   cmake -DLOG_DIRECTORY=<build>/Testing/Temporary -P list_skipped_tests.cmake
# A GoogleTest skip is its message; a check of another kind gives its reason on a line of its
# own output that starts "skipped: ". It never fails: a skip is not a failure.

# ctest writes the log of a run under this name and renames it once the run is over.
set(log "${LOG_DIRECTORY}/LastTest.log.tmp")
if(NOT EXISTS "${log}")
  return()
endif()
file(READ "${log}" text)

# One list element per line; the characters that a CMake list treats specially are kept aside.
string(ASCII 1 semicolon)
string(ASCII 2 open_bracket)
string(ASCII 3 close_bracket)
string(REPLACE ";" "${semicolon}" text "${text}")
string(REPLACE "[" "${open_bracket}" text "${text}")
string(REPLACE "]" "${close_bracket}" text "${text}")
string(REPLACE "\r" "" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(reasons "")  # the distinct reasons, in the order found
set(skipped 0)
set(ran 0)
# skipped_test(NAME REASON): counts NAME as skipped for REASON.
function(skipped_test name reason)
  if(reason STREQUAL "")
    set(reason "(no reason given)")
  endif()
  list(FIND reasons "${reason}" index)
  if(index EQUAL -1)
    list(LENGTH reasons index)
    list(APPEND reasons "${reason}")
    set(tests_${index} "")
  endif()
  list(APPEND tests_${index} "${name}")
  math(EXPR skipped "${skipped} + 1")
  set(reasons "${reasons}" PARENT_SCOPE)
  set(tests_${index} "${tests_${index}}" PARENT_SCOPE)
  set(skipped ${skipped} PARENT_SCOPE)
endfunction()

set(test "")        # the ctest test whose output is being read
set(in_skip FALSE)  # between GoogleTest's "file:line: Skipped" and its "[  SKIPPED ]" line
set(in_trace FALSE) # in the scoped traces that GoogleTest puts after the message
set(message "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9]+/[0-9]+ Testing: (.+)$")
    set(test "${CMAKE_MATCH_1}")
    set(in_skip FALSE)
    math(EXPR ran "${ran} + 1")
  elseif(line MATCHES "^.+:[0-9]+: Skipped$")
    set(in_skip TRUE)
    set(in_trace FALSE)
    set(message "")
  elseif(in_skip AND line MATCHES "^${open_bracket}  SKIPPED ${close_bracket} ([^ ]+)")
    skipped_test("${CMAKE_MATCH_1}" "${message}")
    set(in_skip FALSE)
  elseif(in_skip AND line STREQUAL "Google Test trace:")
    set(in_trace TRUE)
  elseif(in_skip AND NOT in_trace)
    string(STRIP "${line}" line)
    if(NOT line STREQUAL "")
      if(message STREQUAL "")
        set(message "${line}")
      else()
        string(APPEND message " ${line}")
      endif()
    endif()
  elseif(line MATCHES "^skipped: (.+)$")
    skipped_test("${test}" "${CMAKE_MATCH_1}")
  endif()
endforeach()

if(ran EQUAL 0)  # ctest -N, or nothing selected
  return()
elseif(skipped EQUAL 0)
  message("No test skipped.")
  return()
endif()
set(report "${skipped} skipped, by reason:")
set(index 0)
foreach(reason IN LISTS reasons)
  string(APPEND report "\n  ${reason}:")
  foreach(name IN LISTS tests_${index})
    string(APPEND report "\n      ${name}")
  endforeach()
  math(EXPR index "${index} + 1")
endforeach()
string(REPLACE "${semicolon}" ";" report "${report}")
string(REPLACE "${open_bracket}" "[" report "${report}")
string(REPLACE "${close_bracket}" "]" report "${report}")
message("${report}")
