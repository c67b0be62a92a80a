# The real program without a display: it starts, provisions a fresh per-user
# folder and ends on its own with code 0 instead of waiting for input that
# cannot come. The folder is emptied first: a copy left by an earlier build
# would hold an image registered for another program.
add_test(NAME Program.HeadlessStartsAndEndsCleanly
  COMMAND sh -c "rm -rf \"$0\" && exec env -u DISPLAY XDG_DATA_HOME=\"$0\" PLATFORM_BACKEND=headless \"$1\""
          ${CMAKE_BINARY_DIR}/program-home $<TARGET_FILE:Kestrune>)
set_tests_properties(Program.HeadlessStartsAndEndsCleanly PROPERTIES TIMEOUT 60)

# The same with a document window open: its timer keeps no run alive once
# the scripts are done.
add_test(NAME Program.HeadlessRunWithADocumentEndsWithItsScript
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/start_helpers/headless_document.sh ${KX_PROGRAM_DIR}
          $<TARGET_FILE:Kestrune> ${CMAKE_BINARY_DIR}/program-doc-home)
set_tests_properties(Program.HeadlessRunWithADocumentEndsWithItsScript PROPERTIES TIMEOUT 60)

# A document a script opens from its file gets its window through the
# scripts; nothing of that window outlives the run.
add_test(NAME Program.ADocumentAScriptOpensLeavesNothingBehind
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/start_helpers/reopen_document.sh ${KX_PROGRAM_DIR}
          $<TARGET_FILE:Kestrune> ${CMAKE_BINARY_DIR}/program-reopen-home)
set_tests_properties(Program.ADocumentAScriptOpensLeavesNothingBehind PROPERTIES TIMEOUT 60)

# Scripted keys from the first step on reach the document a script's start
# opens, the first key too.
add_test(NAME Program.TheFirstScriptedKeyReachesTheDocument
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/start_helpers/first_key.sh ${KX_PROGRAM_DIR}
          $<TARGET_FILE:Kestrune> ${CMAKE_BINARY_DIR}/program-firstkey-home)
set_tests_properties(Program.TheFirstScriptedKeyReachesTheDocument PROPERTIES TIMEOUT 60)
