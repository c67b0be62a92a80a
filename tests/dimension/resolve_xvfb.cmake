# A resolve in the program's document window on the kit's server, against
# the headless program given the same keys.
kx_display_test(resolve_xvfb TIMEOUT 120)
