# The tests run the real program from the sources the build joined, and
# open pages of the help folder beside it.
add_dependencies(scripts_tests Kestrune kx_fe_sources)

# The shipped interface on a private Xvfb, the program started from its image.
kx_xvfb_test(scripts_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scripts_xvfb/scripts_xvfb_test.cpp
  DEPENDS kx_feb)

# The File menu's documents on a private Xvfb, the program started from its image.
kx_xvfb_test(docs_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/docs_xvfb/docs_xvfb_test.cpp
  DEPENDS kx_feb)

# The tool palette and the line tool on a private Xvfb, the program started from its image.
kx_xvfb_test(toolpal_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/toolpal_xvfb/toolpal_xvfb_test.cpp
  DEPENDS kx_feb)

# The info palette of a drawn line on a private Xvfb, the program started from its image.
kx_xvfb_test(infopal_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/infopal_xvfb/infopal_xvfb_test.cpp
  DEPENDS kx_feb)

# The Units dialog from the keyboard on a private Xvfb, the program started from its image.
kx_xvfb_test(settings_xvfb_tests TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_xvfb/settings_xvfb_test.cpp
  DEPENDS kx_feb)

# One drawing from a fresh user folder to a printed PDF on a private Xvfb,
# against the headless program driven by the same steps.
kx_xvfb_test(drawing_xvfb_tests TIMEOUT 400
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/drawing_xvfb/drawing_xvfb_test.cpp
  DEPENDS kx_feb)

# Fills, hatches and the pop-up of an ambiguous pick on a private Xvfb,
# against the headless program driven by the same steps.
kx_xvfb_test(edit_xvfb_tests TIMEOUT 240
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/edit_xvfb/edit_xvfb_test.cpp
  DEPENDS kx_feb)
