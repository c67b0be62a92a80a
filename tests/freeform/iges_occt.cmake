# OpenCASCADE's IGES reader as an outside oracle of the IGES conversions: a
# tool that reads the files the tests write (scripts/deps.sh installs the
# library). Built without the sanitizers, which the library was not built
# with; the test skips when the library is missing.
find_path(KX_OCCT_INCLUDE Standard.hxx PATH_SUFFIXES opencascade)
find_library(KX_OCCT_IGES TKIGES)
if(KX_OCCT_INCLUDE AND KX_OCCT_IGES)
  add_executable(KxIgesCurveOcct ${CMAKE_CURRENT_LIST_DIR}/iges_occt/iges_curve_check.cpp)
  target_include_directories(KxIgesCurveOcct SYSTEM PRIVATE ${KX_OCCT_INCLUDE})
  target_link_libraries(KxIgesCurveOcct PRIVATE TKIGES TKXSBase TKBRep TKGeomAlgo TKGeomBase TKG3d TKG2d TKMath
    TKernel)
  target_compile_options(KxIgesCurveOcct PRIVATE -fno-sanitize=all -w)
  target_link_options(KxIgesCurveOcct PRIVATE -fno-sanitize=all)
  set_target_properties(KxIgesCurveOcct PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(freeform_tests KxIgesCurveOcct)
endif()
