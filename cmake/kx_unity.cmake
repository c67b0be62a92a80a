# Unity builds: a target's C++ files compiled a few at a time, each batch one
# translation unit that includes them, so the headers they share are parsed,
# and the templates they use instantiated and instrumented, once per batch
# rather than once per file: in the sanitized build the core libraries take
# half the processor time, a test program a fifth to a third less.  CMake's
# own unity files name the sources by absolute path, which would make a clone
# in another folder miss every cached batch; these name them relative to the
# source folder, which every target batched here has on its include path.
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
  tests/app/dialog_fit_test.cpp
  tests/app/e2e_start_test.cpp
  tests/app/pickcolor_xvfb/pickcolor_xvfb_test.cpp
  tests/app/startup_provision_test.cpp
  tests/app/startup_script_test.cpp
  tests/app/wm_xvfb/wm_xvfb_test.cpp
  tests/classes/arc_xvfb/arc_xvfb_test.cpp
  tests/classes/arcsub_files_test.cpp
  tests/classes/arctool_test.cpp
  tests/classes/chain_test.cpp
  tests/classes/ellipse_files_test.cpp
  tests/classes/ellipse_xvfb/ellipse_xvfb_test.cpp
  tests/classes/fill_test.cpp
  tests/classes/fill_xvfb/fill_xvfb_test.cpp
  tests/classes/grid_xvfb/grid_xvfb_test.cpp
  tests/dimension/adimen_xvfb/adimen_xvfb_test.cpp
  tests/dimension/adimen_xvfb/gdt_xvfb_test.cpp
  tests/dimension/adimen_xvfb/ldimen_xvfb_test.cpp
  tests/dimension/label_test.cpp
  tests/dimension/par_xvfb/par_xvfb_test.cpp
  tests/dimension/parrigid_test.cpp
  tests/dimension/parrule_property_test.cpp
  tests/dimension/parrule_test.cpp
  tests/dimension/rdimen_test.cpp
  tests/dimension/resolve_xvfb/resolve_xvfb_test.cpp
  tests/exchange/pdfexport_xvfb/pdfexport_xvfb_test.cpp
  tests/exchange/pdfobj_test.cpp
  tests/exchange/pdfreaders_test.cpp
  tests/exchange/picture_xvfb/picture_xvfb_test.cpp
  tests/fe/exec_attn_test.cpp
  tests/freeform/loopgrid_xvfb/loopgrid_xvfb_test.cpp
  tests/freeform/nurbsurf_xvfb/loop_feedback_xvfb_test.cpp
  tests/freeform/spleval_test.cpp
  tests/freeform/spltool_test.cpp
  tests/gx/gx_xvfb/gx_xvfb_test.cpp
  tests/hostlink/header_test.cpp
  tests/model/isect_test.cpp
  tests/model/stream_test.cpp
  tests/platform/font_set_test.cpp
  tests/platform/menu_track_test.cpp
  tests/platform/text_glyph_test.cpp
  tests/platform/text_layout_test.cpp
  tests/platform/x11_clipboard/x11_clipboard_test.cpp
  tests/platform/x11_controls/x11_control_test.cpp
  tests/plugins/eps_xvfb/eps_xvfb_test.cpp
  tests/plugins/iges_round_trip_test.cpp
  tests/scripts/dimension_xvfb/dimension_xvfb_test.cpp
  tests/scripts/edit_xvfb/edit_xvfb_test.cpp
  tests/scripts/freeform_xvfb/freeform_xvfb_test.cpp
  tests/scripts/infopal_xvfb/infopal_xvfb_test.cpp
  tests/scripts/scripts_test.cpp
  tests/scripts/settings_test.cpp
  tests/text/bomtable_test.cpp
  tests/text/fntmeasure_test.cpp
  tests/text/scenes_xvfb/scenes_xvfb_test.cpp
  tests/text/txedit_test.cpp
  tests/text/txfast_test.cpp
  tests/text/txgeom_test.cpp
  tests/tools/clip_xvfb/clip_xvfb_test.cpp
  tests/tools/flatten_xvfb/flatten_xvfb_test.cpp
  tests/tools/hover_xvfb/hover_xvfb_test.cpp
  tests/tools/polysel_test.cpp
  tests/tools/ptsel_xvfb/ptsel_xvfb_test.cpp
  tests/tools/trace_xvfb/trace_xvfb_test.cpp
  tests/tools/track_xvfb/track_xvfb_test.cpp
  tests/ui/dialog_helpers/testctl.cpp
  tests/ui/dialog_xvfb/dialog_xvfb_test.cpp
  tests/ui/lists_xvfb/lists_xvfb_test.cpp
  tests/ui/menucmd_test.cpp
  tests/ui/picker_xvfb/picker_xvfb_test.cpp
  tests/ui/trkbox_xvfb/trkbox_xvfb_test.cpp
  tests/ui/wind_xvfb/wind_xvfb_test.cpp
  tests/view/modelvars_test.cpp
  tests/view/page_xvfb/page_xvfb_test.cpp
  tests/view/preview_test.cpp
  tests/view/sheet_xvfb/sheet_xvfb_test.cpp
  tests/view/tball_xvfb/tball_xvfb_test.cpp
  tests/view/vwdraw_pixels_test.cpp
  tests/view/vwdraw_test.cpp
  tests/view/vwframe_xvfb/frames_xvfb_test.cpp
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
