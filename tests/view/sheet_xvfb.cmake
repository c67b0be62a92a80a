# A document window on the kit's server: its title, where the sheet shows, a
# zoom undone through the history, and the screen against the window store;
# and the program's document window driven through the kit.
kx_display_test(sheet_xvfb TIMEOUT 120)
