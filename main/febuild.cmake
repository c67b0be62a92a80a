# Makes the shipped compiled image: runs the program from its text sources,
# headless, in a scratch per-user folder, with an INI that enables writing the
# image ("/Defaults/SkipFebBuild" FALSE). The start-up script writes OUTPUT.
# With FEPATH the sources are read from that folder, not the program's.
# cmake -DPROGRAM=... -DWORK=... -DOUTPUT=... [-DFEPATH=...] -P febuild.cmake
foreach(v PROGRAM WORK OUTPUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "febuild.cmake: ${v} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home)
# A stale image must never pass for a new one.
file(REMOVE ${OUTPUT})
set(_fepath "")
if(DEFINED FEPATH)
  set(_fepath "FEPath=${FEPATH}/\n")
endif()
file(WRITE ${WORK}/feb.ini "[Defaults]\nScreen=Default\nSkipFebBuild=FALSE\n${_fepath}")

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY XDG_DATA_HOME=${WORK}/home PLATFORM_BACKEND=headless
          ASAN_OPTIONS=detect_leaks=1
          ${PROGRAM} -f -i ${WORK}/feb.ini
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE out
  TIMEOUT 120)

set(log "")
if(EXISTS ${WORK}/fe.log)
  file(READ ${WORK}/fe.log log)
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The program ended with ${rc} while writing the image:\n${out}\n${log}")
endif()
if(NOT EXISTS ${OUTPUT})
  message(FATAL_ERROR "The start-up script wrote no image (${OUTPUT}):\n${out}\n${log}")
endif()
# The run reports every script error in its log; an image made past one
# would lack what the failing part defined.
if(log MATCHES "Error: " OR out MATCHES "Error: ")
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "The start-up script failed while writing the image:\n${out}\n${log}")
endif()
# The layer names every call on a window that is already gone: a fault of
# the program, even when the image came out whole.
if(out MATCHES "bad window handle")
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "The program used a window that was gone while writing the image:\n${out}")
endif()
# The program writes its images for the user alone; the shipped one is read
# by every user of the program folder.
file(CHMOD ${OUTPUT} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
