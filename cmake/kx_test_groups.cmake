# Run by ctest before it runs anything (see kx_test_groups in kx.cmake): lists
# the tests of one GoogleTest program and declares one ctest test per batch
# of up to KX_BATCH suites in the program's order, which runs their tests one
# after another in one process; it is named after its suites, joined by '+'.
# The list is made again only when the program, this script or the
# caller's settings are newer than it.
#
# Set by the caller: KX_EXE, KX_NAME, KX_GROUPS (the file written here),
# KX_WORKDIR, KX_TMPDIR, KX_TIMEOUT (each test's limit; a batch gets the sum,
# up to KX_GROUP_TIMEOUT), KX_BATCH, KX_SETTINGS (the caller's file).
if(NOT EXISTS "${KX_EXE}")
  add_test("${KX_NAME}_NOT_BUILT" "${KX_NAME}_NOT_BUILT")
  return()
endif()
if(NOT EXISTS "${KX_GROUPS}" OR "${KX_EXE}" IS_NEWER_THAN "${KX_GROUPS}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${KX_GROUPS}" OR "${KX_SETTINGS}" IS_NEWER_THAN "${KX_GROUPS}")
  execute_process(COMMAND "${KX_EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${KX_WORKDIR}" TIMEOUT 60
    OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${KX_EXE} --gtest_list_tests failed (${_rc}):\n${_out}${_err}")
  endif()
  # Parameter values after '#' may hold list separators or brackets; only the
  # names matter here.
  string(REGEX REPLACE "#[^\n]*" "" _out "${_out}")
  string(REPLACE ";" "," _out "${_out}")
  string(REPLACE "\n" ";" _lines "${_out}")
  set(_suites)
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^([^ ]+)\\. *$")
      set(_suite "${CMAKE_MATCH_1}")
      list(APPEND _suites "${_suite}")
      set(_count_${_suite} 0)
    elseif(_line MATCHES "^  +[^ ]" AND DEFINED _suite)
      math(EXPR _count_${_suite} "${_count_${_suite}} + 1")
    endif()
  endforeach()
  set(_script "")
  # Declares the test of the suites in _batch (_tests tests in all).
  macro(_kx_emit_batch)
    if(_batch)
      math(EXPR _limit "${KX_TIMEOUT} * ${_tests}")
      if(_limit GREATER KX_GROUP_TIMEOUT)
        set(_limit ${KX_GROUP_TIMEOUT})
      endif()
      list(JOIN _batch "+" _test)
      set(_test "${KX_NAME}:${_test}")
      list(TRANSFORM _batch APPEND ".*" OUTPUT_VARIABLE _filter)
      list(JOIN _filter ":" _filter)
      string(APPEND _script
        "add_test([==[${_test}]==] [==[${KX_EXE}]==] [==[--gtest_filter=${_filter}]==])\n"
        "set_tests_properties([==[${_test}]==] PROPERTIES WORKING_DIRECTORY [==[${KX_WORKDIR}]==]"
        " TIMEOUT ${_limit} ENVIRONMENT PLATFORM_BACKEND=headless"
        " ENVIRONMENT_MODIFICATION [==[TEST_TMPDIR=set:${KX_TMPDIR}]==])\n")
      if(_batch MATCHES "^DISABLED_")
        string(APPEND _script "set_tests_properties([==[${_test}]==] PROPERTIES DISABLED TRUE)\n")
      endif()
    endif()
    set(_batch "")
    set(_tests 0)
  endmacro()
  set(_batch "")
  set(_tests 0)
  foreach(_suite IN LISTS _suites)
    # A disabled suite stays a test of its own, shown as disabled.
    if(_suite MATCHES "^DISABLED_")
      _kx_emit_batch()
    endif()
    list(APPEND _batch "${_suite}")
    math(EXPR _tests "${_tests} + ${_count_${_suite}}")
    list(LENGTH _batch _n)
    if(_n GREATER_EQUAL KX_BATCH OR _suite MATCHES "^DISABLED_")
      _kx_emit_batch()
    endif()
  endforeach()
  _kx_emit_batch()
  file(WRITE "${KX_GROUPS}" "${_script}")
endif()
include("${KX_GROUPS}")
