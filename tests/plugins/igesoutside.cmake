# The outside corpus: files OpenCASCADE's IGES writer makes of shapes of
# growing size (occt/iges_corpus.h, shared with the benchmark), imported by
# our reader and checked against OpenCASCADE's reading (KxIgesOutOcct).
# Built without the sanitizers, which the library was not built with.
find_path(KX_OCCT_INCLUDE Standard.hxx PATH_SUFFIXES opencascade)
find_library(KX_OCCT_IGES TKIGES)
if(KX_OCCT_INCLUDE AND KX_OCCT_IGES AND TARGET KxIgesOutOcct)
  add_executable(KxIgesCorpus ${CMAKE_CURRENT_LIST_DIR}/occt/iges_corpus.cpp)
  target_include_directories(KxIgesCorpus PRIVATE ${CMAKE_SOURCE_DIR})
  target_include_directories(KxIgesCorpus SYSTEM PRIVATE ${KX_OCCT_INCLUDE})
  target_link_libraries(KxIgesCorpus PRIVATE TKIGES TKXSBase TKShHealing TKTopAlgo TKPrim TKBRep TKGeomAlgo TKGeomBase
    TKG3d TKG2d TKMath TKernel)
  target_compile_options(KxIgesCorpus PRIVATE -fno-sanitize=all -w)
  target_link_options(KxIgesCorpus PRIVATE -fno-sanitize=all)
  set_target_properties(KxIgesCorpus PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_dependencies(plugins_tests KxIgesCorpus)
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/iges_corpus_test.cpp APPEND PROPERTY COMPILE_DEFINITIONS KX_IGES_CORPUS=1)
endif()

# The largest wire drawing on the kit's display server.
if(TARGET KxIgesCorpus AND TARGET display_tests)
  add_dependencies(display_tests KxIgesCorpus)
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/iges_xvfb/iges_corpus_xvfb_test.cpp APPEND PROPERTY COMPILE_DEFINITIONS
    KX_IGES_CORPUS_TOOL=1)
endif()
