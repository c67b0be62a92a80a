# The IGES reader's tests link its code with the program's library, which
# provides what it calls back (named again after it, for the link order);
# the program runs load the plug-in itself.
target_link_libraries(plugins_tests PRIVATE igesread kcore)
add_dependencies(plugins_tests IgesImport)
target_compile_definitions(plugins_tests PRIVATE KX_IGES_PLUGIN="${KX_PROGRAM_DIR}/IgesImport.so")
