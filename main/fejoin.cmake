# Joins the interface's script parts into one "draft.fe", in the order given;
# a missing part fails the build. The file is replaced whole, never left
# half-written.
# cmake "-DPARTS=a.fe|b.fe" -DOUTPUT=... -P fejoin.cmake
foreach(v PARTS OUTPUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "fejoin.cmake: ${v} is not set")
  endif()
endforeach()

string(REPLACE "|" ";" parts "${PARTS}")
set(text "")
foreach(part ${parts})
  if(NOT EXISTS ${part})
    message(FATAL_ERROR "fejoin.cmake: the script part ${part} is missing")
  endif()
  file(READ ${part} body)
  if(NOT body MATCHES "\n$")
    string(APPEND body "\n")
  endif()
  string(APPEND text "${body}\n")
endforeach()
file(WRITE ${OUTPUT}.part "${text}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
