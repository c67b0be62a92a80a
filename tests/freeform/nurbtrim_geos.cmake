# The trim arrangement's regions are compared with GEOS's faces.
find_library(KX_GEOS_C geos_c REQUIRED)
target_link_libraries(freeform_tests PRIVATE ${KX_GEOS_C})
