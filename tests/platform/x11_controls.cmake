# The controls on a private Xvfb: typing with xdotool, the clipboard with
# xclip, scroll-bar tracking with XTest, and the screen against the store.
kx_display_test(x11_controls TIMEOUT 90)
