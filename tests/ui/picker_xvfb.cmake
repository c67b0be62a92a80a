# The file-dialog program's chooser on a private Xvfb, driven by xdotool.
kx_display_test(picker_xvfb IMAGE TIMEOUT 180 DEPENDS FilePickerHost)
