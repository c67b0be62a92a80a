# A drawing in a document window on the kit's server exported as EPS:
# Ghostscript draws the file as the window shows it. The writer links with
# the program's library, which provides what it calls (named again after
# it, for the link order).
kx_display_test(eps_xvfb TIMEOUT 120 LIBS epswrite epsloops kcore)
