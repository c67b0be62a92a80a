# The real program without a display: it starts, provisions a fresh per-user
# folder and ends on its own with code 0 instead of waiting for input that
# cannot come.
add_test(NAME Program.HeadlessStartsAndEndsCleanly
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY XDG_DATA_HOME=${CMAKE_BINARY_DIR}/program-home
          PLATFORM_BACKEND=headless $<TARGET_FILE:Kestrune>)
set_tests_properties(Program.HeadlessStartsAndEndsCleanly PROPERTIES TIMEOUT 60)
