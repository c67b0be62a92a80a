# The EPS writer's loop builder links with the program's library, which
# provides what it calls (named again after it, for the link order); GEOS
# is the oracle of the nesting.
find_library(KX_EPS_GEOS_C geos_c REQUIRED)
target_link_libraries(plugins_tests PRIVATE epsloops kcore ${KX_EPS_GEOS_C})
# The writer links the same way; the program runs load the plug-in itself.
target_link_libraries(plugins_tests PRIVATE epswrite epsloops kcore)
add_dependencies(plugins_tests EpsExport Kestrune kx_fe_sources)
