# The clipboard against another X client (xclip) on a private Xvfb: its own
# program, with its own server. A 20 MB bitmap each way takes its time on a
# loaded machine.
kx_display_test(x11_clipboard TIMEOUT 180)
