# Makes the image the script tests start from: the shipped sources with the
# tests' start (start.fe beside this file) appended, run once headless from
# the text, write it.
# cmake -DPROGRAM=... -DSOURCES=... -DSTART=... -DWORK=... -DOUTPUT=... -P image.cmake
foreach(v PROGRAM SOURCES START WORK OUTPUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "image.cmake: ${v} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home ${WORK}/scripts/Languages)
file(REMOVE ${OUTPUT})
file(READ ${SOURCES}/draft.fe draft)
file(READ ${START} start)
file(WRITE ${WORK}/scripts/draft.fe "${draft}\n${start}\n/(${OUTPUT}) aBOut\n")
configure_file(${SOURCES}/lang.fe ${WORK}/scripts/lang.fe COPYONLY)
# This run starts too, with nothing of a test's.
file(WRITE ${WORK}/scripts/part.fe "")
file(WRITE ${WORK}/image.ini "[Defaults]\nScreen=Default\nSkipFebBuild=FALSE\nFEPath=${WORK}/scripts/\n")

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY XDG_DATA_HOME=${WORK}/home XDG_RUNTIME_DIR=${WORK}/home
          PLATFORM_BACKEND=headless ASAN_OPTIONS=detect_leaks=1
          ${PROGRAM} -f -i ${WORK}/image.ini
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out
  TIMEOUT 120)

set(log "")
if(EXISTS ${WORK}/fe.log)
  file(READ ${WORK}/fe.log log)
endif()
if(NOT rc EQUAL 0 OR NOT EXISTS ${OUTPUT} OR log MATCHES "Error: " OR out MATCHES "Error: ")
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "The tests' image was not written (${rc}):\n${out}\n${log}")
endif()
