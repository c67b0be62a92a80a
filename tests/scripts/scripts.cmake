# The tests run the real program from the sources the build joined, and
# open pages of the help folder beside it.
add_dependencies(scripts_tests Kestrune kx_fe_sources)

# NAME_xvfb_tests from NAME_xvfb/NAME_xvfb_test.cpp, run against the image.
function(kx_image_xvfb_test name timeout)
  kx_xvfb_test(${name}_xvfb_tests TIMEOUT ${timeout}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}_xvfb/${name}_xvfb_test.cpp
    DEPENDS kx_feb)
endfunction()

# The shipped interface on a private Xvfb, the program started from its image.
kx_image_xvfb_test(scripts 120)

# The File menu's documents on a private Xvfb, the program started from its image.
kx_image_xvfb_test(docs 120)

# The tool palette and the line tool on a private Xvfb, the program started from its image.
kx_image_xvfb_test(toolpal 120)

# The info palette of a drawn line on a private Xvfb, the program started from its image.
kx_image_xvfb_test(infopal 120)

# The Units dialog from the keyboard on a private Xvfb, the program started from its image.
kx_image_xvfb_test(settings 120)

# One drawing from a fresh user folder to a printed PDF on a private Xvfb,
# against the headless program driven by the same steps.
kx_image_xvfb_test(drawing 400)

# Fills, hatches and the pop-up of an ambiguous pick on a private Xvfb,
# against the headless program driven by the same steps.
kx_image_xvfb_test(edit 240)

# A save into a missing folder told by an alert on a private Xvfb, the
# program started from its image.
kx_image_xvfb_test(failures 180)
