# The EPS writer's code is a library of its plug-in's folder.
if(NOT KX_SANITIZE)
  target_link_libraries(bench_eps_export PRIVATE epswrite epsloops kcore)
endif()
