# The page grid of a sheet in a document window on the kit's server: shown as
# the window store holds it, left as it was by a printed page, and moved by
# an xdotool drag through "aCreatPlot".
kx_display_test(page_xvfb TIMEOUT 120)
