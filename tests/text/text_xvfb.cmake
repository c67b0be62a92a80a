# A text box dragged out and typed into in the program's document window,
# against the headless program given the same steps.
kx_display_test(text_xvfb TIMEOUT 120)
