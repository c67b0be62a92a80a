# A copy in the real program on the kit's server: other X clients get the
# marker text and the selection's bitmap, which equals the headless copy's;
# a second instance on the same per-user folder pastes from a first still up
# and shows what the headless pair showed.
kx_display_test(copy_xvfb TIMEOUT 120)
