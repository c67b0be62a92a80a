# A view of a box of lines and a hatch flattened in the program's document
# window on the kit's server, against the headless program given the same steps.
kx_display_test(flatten_xvfb TIMEOUT 120)
