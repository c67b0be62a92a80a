# The folder browser on a private Xvfb worked by the hand: a sub-folder
# opened by a double click, the screen against the dialog's store, OK.
kx_display_test(x11_folder_browser TIMEOUT 90)
