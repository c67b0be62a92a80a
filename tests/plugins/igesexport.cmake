# The IGES writer's tests link its code with the program's library, which
# provides what it calls back (named again after it, for the link order);
# the program runs load the plug-in itself.
target_link_libraries(plugins_tests PRIVATE igeswrite kcore)
add_dependencies(plugins_tests IgesExport Kestrune kx_fe_sources)

# OpenCASCADE's IGES reader as an outside check of the files written.
# Built without the sanitizers, which the library was not built with.
find_path(KX_OCCT_INCLUDE Standard.hxx PATH_SUFFIXES opencascade)
find_library(KX_OCCT_IGES TKIGES)
if(KX_OCCT_INCLUDE AND KX_OCCT_IGES)
  add_executable(KxIgesOutOcct ${CMAKE_CURRENT_LIST_DIR}/occt/iges_out_check.cpp)
  target_include_directories(KxIgesOutOcct SYSTEM PRIVATE ${KX_OCCT_INCLUDE})
  target_link_libraries(KxIgesOutOcct PRIVATE TKIGES TKXSBase TKTopAlgo TKBRep TKGeomAlgo TKGeomBase TKG3d TKG2d TKMath
    TKernel)
  target_compile_options(KxIgesOutOcct PRIVATE -fno-sanitize=all -w)
  target_link_options(KxIgesOutOcct PRIVATE -fno-sanitize=all)
  set_target_properties(KxIgesOutOcct PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(plugins_tests KxIgesOutOcct)
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/iges_write_test.cpp ${CMAKE_CURRENT_LIST_DIR}/iges_export_program_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iges_export_notes_test.cpp
    APPEND PROPERTY COMPILE_DEFINITIONS KX_IGES_OUT_OCCT=1)
endif()

# The writer on the kit's display server, beside the readers' display tests.
if(TARGET display_tests)
  add_dependencies(display_tests IgesExport)
  if(TARGET KxIgesOutOcct)
    add_dependencies(display_tests KxIgesOutOcct)
    set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/iges_xvfb/iges_export_xvfb_test.cpp APPEND PROPERTY
      COMPILE_DEFINITIONS KX_IGES_OUT_OCCT=1)
  endif()
endif()
