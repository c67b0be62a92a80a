# The export test reads the frame calculator's members in both editions.
add_dependencies(app_tests KestruneCustom)
