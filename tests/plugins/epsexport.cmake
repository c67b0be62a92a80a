# The EPS writer's loop builder links with the program's library, which
# provides what it calls (named again after it, for the link order); GEOS
# is the oracle of the nesting.
find_library(KX_EPS_GEOS_C geos_c REQUIRED)
target_link_libraries(plugins_tests PRIVATE epsloops kcore ${KX_EPS_GEOS_C})
