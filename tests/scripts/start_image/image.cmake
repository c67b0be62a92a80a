# Makes the image the script tests start from: the shipped sources with the
# tests' start (start.fe beside this file) after them, run once headless from
# their text as the shipped image is made (main/febuild.cmake), write it.
# cmake -DPROGRAM=... -DSOURCES=... -DSTART=... -DFEBUILD=... -DWORK=... -DOUTPUT=... -P image.cmake
foreach(v PROGRAM SOURCES START FEBUILD WORK OUTPUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "image.cmake: ${v} is not set")
  endif()
endforeach()

set(FEPATH ${WORK}-scripts)
file(REMOVE_RECURSE ${FEPATH})
# The sources' own image goes to Languages/ there first.
file(MAKE_DIRECTORY ${FEPATH}/Languages)
file(READ ${SOURCES}/draft.fe draft)
file(READ ${START} start)
file(WRITE ${FEPATH}/draft.fe "${draft}\n${start}\n/(${OUTPUT}) aBOut\n")
configure_file(${SOURCES}/lang.fe ${FEPATH}/lang.fe COPYONLY)
# This run starts too, with nothing of a test's.
file(WRITE ${FEPATH}/part.fe "")
include(${FEBUILD})
