# The angular, radius, diameter and arc-length dimensions made by clicks in
# the program's document window on the kit's server, against the headless
# program given the same steps.
kx_display_test(adimen_xvfb TIMEOUT 120)
