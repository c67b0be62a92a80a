# The Claris CAD reader's tests link it with the program's library, which
# provides what it calls back (named again after it, for the link order);
# python3 builds their drawings (cad_fixtures.py).
target_link_libraries(plugins_tests PRIVATE cadread kcore)
