# The angular dimension's picks in the program's document window on the
# kit's server, against the headless program given the same steps.
kx_display_test(adimen_xvfb TIMEOUT 120)
