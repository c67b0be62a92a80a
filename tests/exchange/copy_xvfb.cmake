# A copy in the real program on the kit's server: other X clients get the
# marker text and the selection's bitmap, which equals the headless copy's.
kx_display_test(copy_xvfb TIMEOUT 120)
