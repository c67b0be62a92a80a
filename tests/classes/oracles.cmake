# The section analysis is compared with GEOS on random polygons, and the
# fill's painting with cairo's even-odd fill.
find_library(KX_GEOS_C geos_c REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(KX_TEST_CAIRO REQUIRED IMPORTED_TARGET cairo)
target_link_libraries(classes_tests PRIVATE ${KX_GEOS_C} PkgConfig::KX_TEST_CAIRO)
