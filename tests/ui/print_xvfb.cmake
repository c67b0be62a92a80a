# Printing on a private Xvfb: the program's print dialog and its "Printing"
# dialog on screen, Return in the dialog printing the pages.
kx_display_test(print_xvfb TIMEOUT 120)
