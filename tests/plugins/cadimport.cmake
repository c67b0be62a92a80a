# The Claris CAD reader's tests link it with the program's library, which
# provides what it calls back (named again after it, for the link order);
# python3 builds their drawings (cad_fixtures.py).
target_link_libraries(plugins_tests PRIVATE cadread kcore)
# The conversion links the same way; the program run loads the plug-in itself.
target_link_libraries(plugins_tests PRIVATE cadconvert cadread kcore)
add_dependencies(plugins_tests CadImport Kestrune kx_fe_sources kx_scripts_start_image)
