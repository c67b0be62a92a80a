# The save dialog of the file-dialog program on a private Xvfb, typed into by xdotool.
kx_display_test(picker_xvfb TIMEOUT 90 DEPENDS FilePickerHost)
