# The hatch clipping is compared with GEOS's intersection of the same polygon
# and rectangle.
find_library(KX_TOOLS_GEOS_C geos_c REQUIRED)
target_link_libraries(tools_tests PRIVATE ${KX_TOOLS_GEOS_C})
