# The clipboard against another X client (xclip) on a private Xvfb: its own
# program, with its own server.
kx_display_test(x11_clipboard TIMEOUT 90)
