# The real program without a display: it starts, provisions a fresh per-user
# folder and ends on its own with code 0 instead of waiting for input that
# cannot come. The folder is emptied first: a copy left by an earlier build
# would hold an image registered for another program.
add_test(NAME Program.HeadlessStartsAndEndsCleanly
  COMMAND sh -c "rm -rf \"$0\" && exec env -u DISPLAY XDG_DATA_HOME=\"$0\" PLATFORM_BACKEND=headless \"$1\""
          ${CMAKE_BINARY_DIR}/program-home $<TARGET_FILE:Kestrune>)
set_tests_properties(Program.HeadlessStartsAndEndsCleanly PROPERTIES TIMEOUT 60)
