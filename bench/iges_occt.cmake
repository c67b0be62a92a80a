# The IGES import against OpenCASCADE's reader (scripts/deps.sh installs the
# library), linked into this benchmark only; the corpus's shapes come from
# the tests' header. In a sanitized build it only compiles.
find_path(KX_OCCT_INCLUDE Standard.hxx PATH_SUFFIXES opencascade REQUIRED)
target_include_directories(bench_iges_occt SYSTEM PRIVATE ${KX_OCCT_INCLUDE})
if(NOT KX_SANITIZE)
  target_link_libraries(bench_iges_occt PRIVATE igesread igeswrite kcore TKIGES TKXSBase TKShHealing TKTopAlgo TKPrim
    TKBRep TKGeomAlgo TKGeomBase TKG3d TKG2d TKMath TKernel)
endif()
