# The IGES reader's tests link its code with the program's library, which
# provides what it calls back (named again after it, for the link order);
# the program runs load the plug-in itself.
target_link_libraries(plugins_tests PRIVATE igesread kcore)
add_dependencies(plugins_tests IgesImport)

# OpenCASCADE's IGES writer as an outside oracle: a tool that writes files
# another program made (scripts/deps.sh installs the library). Built without
# the sanitizers, which the library was not built with.
# The package's own configuration asks for development files of its
# dependencies that it does not need here, so the headers and libraries are
# found directly.
find_path(KX_OCCT_INCLUDE Standard.hxx PATH_SUFFIXES opencascade)
find_library(KX_OCCT_IGES TKIGES)
if(KX_OCCT_INCLUDE AND KX_OCCT_IGES)
  add_executable(KxIgesOcct ${CMAKE_CURRENT_LIST_DIR}/occt/iges_writer.cpp)
  target_include_directories(KxIgesOcct SYSTEM PRIVATE ${KX_OCCT_INCLUDE})
  target_link_libraries(KxIgesOcct PRIVATE TKIGES TKXSBase TKShHealing TKTopAlgo TKPrim TKBRep TKGeomAlgo TKGeomBase TKG3d TKG2d
    TKMath TKernel)
  target_compile_options(KxIgesOcct PRIVATE -fno-sanitize=all -w)
  target_link_options(KxIgesOcct PRIVATE -fno-sanitize=all)
  set_target_properties(KxIgesOcct PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(plugins_tests KxIgesOcct)
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/iges_read_test.cpp ${CMAKE_CURRENT_LIST_DIR}/iges_curves_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/iges_surfaces_test.cpp
    APPEND PROPERTY COMPILE_DEFINITIONS KX_IGES_OCCT=1)
  if(TARGET display_tests)
    add_dependencies(display_tests KxIgesOcct)
    set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/iges_xvfb/iges_xvfb_test.cpp APPEND PROPERTY COMPILE_DEFINITIONS
      KX_IGES_OCCT=1)
  endif()
endif()
