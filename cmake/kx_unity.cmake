# Unity builds: a target's C++ files compiled a few at a time, each batch one
# translation unit that includes them, so the headers they share are parsed,
# and the templates they use instantiated and instrumented, once per batch
# rather than once per file (about a third of the processor time for the
# sanitized build).  CMake's own unity files name the sources by absolute
# path, which would make a clone in another folder miss every cached batch;
# these name them relative to the source folder, which every target batched
# here has on its include path.
#
# -DKX_UNITY=OFF compiles every file on its own.  A file listed in
# KX_UNITY_ALONE (relative to the source folder) is compiled on its own: one
# that declares a file-local name another file of its batch declares too.
# So is a file with options of its own.
option(KX_UNITY "Compile C++ files a few at a time, in batches" ON)
set(KX_UNITY_BATCH 4 CACHE STRING "C++ files per batch in unity builds")
set(KX_UNITY_ALONE
  classes/arcgeom.cpp
  classes/arcsub.cpp
  classes/ellipse.cpp
  classes/grid.cpp
  classes/light.cpp
  classes/lightop.cpp
  classes/line.cpp
  classes/pcurveop.cpp
  classes/surface.cpp
  dimension/arclendi.cpp
  dimension/dimen.cpp
  dimension/dimtext.cpp
  dimension/label.cpp
  dimension/pardebug.cpp
  fe/coreop.cpp
  fe/obj.cpp
  freeform/nurbsurfclass.cpp
  freeform/spldraw.cpp
  freeform/splshow.cpp
  gx/gx.cpp
  model/gobject.cpp
  model/pen.cpp
  model/vertex.cpp
  platform/src/print_dialog.cpp
  platform/src/shell_folders.cpp
  platform/src/signals.cpp
  platform/src/x11_backend.cpp
  text/fntdraw.cpp
  ui/chkctl.cpp
  ui/cmboctl.cpp
  ui/dialog.cpp
  ui/etxtctl.cpp
  ui/menu.cpp
  ui/print.cpp
  ui/scrllbox.cpp
  ui/stxtctl.cpp
  ui/thrmctl.cpp
  view/doc.cpp
  view/vwio.cpp
  view/vwviewop.cpp
  view/wplane.cpp
)

function(kx_unity target)
  if(NOT KX_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(kept "")
  set(batch "")
  set(count 0)
  set(index 0)
  set(out ${CMAKE_BINARY_DIR}/unity/${target})
  foreach(src IN LISTS sources)
    set(path ${src})
    if(NOT IS_ABSOLUTE "${path}")
      set(path ${dir}/${src})
    endif()
    set(alone FALSE)
    if(NOT path MATCHES "\\.cpp$" OR src MATCHES "\\$<")
      set(alone TRUE)
    else()
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${path})
      get_source_file_property(defs ${path} COMPILE_DEFINITIONS)
      get_source_file_property(opts ${path} COMPILE_OPTIONS)
      if(rel MATCHES "^\\.\\./" OR defs OR opts)
        set(alone TRUE)
      elseif(rel IN_LIST KX_UNITY_ALONE)
        # Keeps its place, so that the batches after it stay as they were.
        set(alone TRUE)
        math(EXPR count "${count} + 1")
      endif()
    endif()
    if(alone)
      list(APPEND kept ${src})
    else()
      string(APPEND batch "#include \"${rel}\"\n")
      math(EXPR count "${count} + 1")
    endif()
    if(count EQUAL KX_UNITY_BATCH)
      if(batch)
        file(CONFIGURE OUTPUT ${out}/batch_${index}.cpp CONTENT "${batch}" @ONLY)
        list(APPEND kept ${out}/batch_${index}.cpp)
        math(EXPR index "${index} + 1")
      endif()
      set(batch "")
      set(count 0)
    endif()
  endforeach()
  if(batch)
    file(CONFIGURE OUTPUT ${out}/batch_${index}.cpp CONTENT "${batch}" @ONLY)
    list(APPEND kept ${out}/batch_${index}.cpp)
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept})
endfunction()
