# A balloon tracked and labelled by an xdotool drag in the program's document
# window, against the headless program given the same steps.
kx_display_test(balloon_xvfb TIMEOUT 120)
