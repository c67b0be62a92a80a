# Point selection and the point drag in the program's document window on a
# private Xvfb, boxed and dragged by xdotool, against the headless program
# given the same steps.
kx_display_test(ptsel_xvfb TIMEOUT 120)
