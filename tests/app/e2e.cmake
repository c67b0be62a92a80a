# The end-to-end start-up tests need the shipped image in the program folder.
add_dependencies(app_tests kx_feb)

# The real program on a private Xvfb: its frame is photographed and closed.
kx_display_test(e2e_xvfb IMAGE TIMEOUT 60)
