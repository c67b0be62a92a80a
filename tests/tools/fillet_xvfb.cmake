# The fillet tool in the program's document window on the kit's server,
# against the headless program given the same steps.
kx_display_test(fillet_xvfb TIMEOUT 120)
