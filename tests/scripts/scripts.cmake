# The tests run the real program from the sources the build joined, and
# open pages of the help folder beside it; "start" loads the exchange
# plug-ins.
add_dependencies(scripts_tests Kestrune kx_fe_sources CadImport IgesImport IgesExport EpsExport)

# The image most of them start from: a start from the sources' text costs
# the sanitized program about half as much again as one from an image. Made
# by the program from the shipped sources with start_image/start.fe after
# them, which runs a test's "part.fe" before "start".
set(KX_SCRIPTS_START_IMAGE ${CMAKE_BINARY_DIR}/tests/scripts_start.feb)
add_custom_command(
  OUTPUT ${KX_SCRIPTS_START_IMAGE}
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:Kestrune> -DSOURCES=${KX_PROGRAM_DIR}
          -DSTART=${CMAKE_CURRENT_LIST_DIR}/start_image/start.fe -DFEBUILD=${CMAKE_SOURCE_DIR}/main/febuild.cmake
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/start_image -DOUTPUT=${KX_SCRIPTS_START_IMAGE}
          -P ${CMAKE_CURRENT_LIST_DIR}/start_image/image.cmake
  DEPENDS Kestrune ${KX_PROGRAM_DIR}/draft.fe ${KX_PROGRAM_DIR}/lang.fe ${CMAKE_CURRENT_LIST_DIR}/start_image/start.fe
          ${CMAKE_CURRENT_LIST_DIR}/start_image/image.cmake ${CMAKE_SOURCE_DIR}/main/febuild.cmake
  COMMENT "Writing the image the script tests start from"
  VERBATIM)
add_custom_target(kx_scripts_start_image DEPENDS ${KX_SCRIPTS_START_IMAGE})
add_dependencies(kx_scripts_start_image kx_fe_sources)
add_dependencies(scripts_tests kx_scripts_start_image)

# The shipped interface on a private Xvfb, the program started from its image.
kx_display_test(scripts_xvfb IMAGE TIMEOUT 120)

# The File menu's documents on a private Xvfb, the program started from its image.
kx_display_test(docs_xvfb IMAGE TIMEOUT 120)

# The tool palette and the line tool on a private Xvfb, the program started from its image.
kx_display_test(toolpal_xvfb IMAGE TIMEOUT 120)

# The info palette of a drawn line on a private Xvfb, the program started from its image.
kx_display_test(infopal_xvfb IMAGE TIMEOUT 120)

# The Units dialog from the keyboard on a private Xvfb, the program started from its image.
kx_display_test(settings_xvfb IMAGE TIMEOUT 120)

# One drawing from a fresh user folder to a printed PDF on a private Xvfb,
# against the headless program driven by the same steps.
kx_display_test(drawing_xvfb IMAGE TIMEOUT 400)

# Fills, hatches and the pop-up of an ambiguous pick on a private Xvfb,
# against the headless program driven by the same steps.
kx_display_test(edit_xvfb IMAGE TIMEOUT 240)

# A save into a missing folder told by an alert on a private Xvfb, the
# program started from its image.
kx_display_test(failures_xvfb IMAGE TIMEOUT 180)

# The text tool and the Text menu on a private Xvfb, against the headless
# program driven by the same steps.
kx_display_test(textmenu_xvfb IMAGE TIMEOUT 240)
# File > Import of an IGES drawing and File > Export of its selection as EPS
# on a private Xvfb, the program started from its image, against the
# headless program driven by the same keys.
kx_display_test(xlate_xvfb IMAGE TIMEOUT 240 DEPENDS CadImport IgesImport IgesExport EpsExport)
# Dimension tools, Resolve from a typed text and the GD&T dialog on a private
# Xvfb, against the headless program driven by the same steps.
kx_display_test(dimension_xvfb IMAGE TIMEOUT 300)
# Splines and a revolved surface on a private Xvfb, against the
# headless program driven by the same steps, saved and reopened.
kx_display_test(freeform_xvfb IMAGE TIMEOUT 400)
# Cut, Copy and Paste from the keys, Export PDF and a picture pasted from
# another client on a private Xvfb, against the headless program driven
# by the same steps.
kx_display_test(exchange_xvfb IMAGE TIMEOUT 300)
