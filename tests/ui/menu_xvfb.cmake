# Menus of the real program on a private Xvfb: the bar, pull-downs opened by
# xdotool and a palette pop-up, each against its reference image.
kx_display_test(menu_xvfb TIMEOUT 120)
