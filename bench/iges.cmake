# The IGES reader's code is a library of its plug-in's folder.
if(NOT KX_SANITIZE)
  target_link_libraries(bench_iges_index PRIVATE igesread kcore)
endif()
